// Replies of any size reach the page whole. Each is checked in the page byte for byte (its length
// and SHA-256 against what the test computes on its own), each size is asked for several times in
// a row between small calls (the UI process once crashed on the third large reply), and the
// program must still answer afterwards.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { inPage, invoke, waitFor } from "./harness.js";
import { KiB, MiB, checkSampleReplies, launchWithScratch, startCatBee, printableBytes, sha256, summaryOf } from "./large_payloads.js";

let app;
let scratch;
let session;
before(async () => {
  session = await launchWithScratch(["e2e/full-buffer"]);
  ({ app, scratch } = session);
});
after(async () => {
  await session?.close();
});

test("replies from 1 KiB to 16 MiB arrive whole, several in a row between small calls", async () => {
  await checkSampleReplies(
    app.driver,
    [
      { length: 1 * KiB, times: 3 },
      { length: 256 * KiB, times: 3 },
      { length: 1 * MiB, times: 4 },
      { length: 4 * MiB, times: 3 },
      { length: 16 * MiB, times: 3 },
    ],
    1,
  );
});

test("a full output buffer comes back whole from attach_channel, call after call", async () => {
  const written = printableBytes(400_000, 7);
  const file = path.join(scratch, "output.txt");
  writeFileSync(file, written);
  // The bee's stream, counted in the page, tells when all of it is in the buffer.
  await inPage(
    app.driver,
    `async (id) => {
       window.__e2eCounted = 0;
       window.__MARPLUNE__.subscribe({ channel(batch) {
         for (const [channel, , base64] of batch) if (channel === id) window.__e2eCounted += atob(base64).length;
       } });
     }`,
    900001,
  );
  await startCatBee(app.driver, "e2e/full-buffer", file, 900001);
  await waitFor(
    async () => (await app.driver.executeScript("return window.__e2eCounted")) >= written.length,
    "the bee's whole output",
  );

  const buffered = { length: 262144, sha256: sha256(written.subarray(written.length - 262144)) };
  for (let i = 0; i < 10; i += 1) {
    const got = await summaryOf(app.driver, "attach_channel", { beeId: "e2e/full-buffer", channel: "__CHANNEL__:900003" });
    assert.deepEqual(got, { value: buffered }, `attach ${i + 1}`);
    const status = await invoke(app.driver, "get_bee_status", { beeId: "e2e/full-buffer" });
    assert.equal(status.value?.status, "running", JSON.stringify(status));
  }
  assert.deepEqual(await invoke(app.driver, "kill_bee", { beeId: "e2e/full-buffer" }), { value: null });
});

