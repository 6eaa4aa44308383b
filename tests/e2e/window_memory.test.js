// What the window process hands the page is freed: a stream far larger than the bound, through a
// channel no widget paces (as a hidden view's was), and many large answers leave the UI process's
// resident memory within a bound that keeping each batch or answer would exceed many times over.
// And a channel the page closed is sent nothing more while its bee goes on printing.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { inPage, invoke, waitFor } from "./harness.js";
import { MiB, launchWithScratch, printableBytes } from "./large_payloads.js";

const STREAM_BYTES = 256 * MiB;
const ANSWERS = 200;
// Keeping the batches would hold the whole stream (256 MiB), keeping the answers 200 MiB.
const BOUND_MIB = 48;

let app;
let scratch;
let session;
before(async () => {
  session = await launchWithScratch(["e2e/stream", "e2e/ticker"]);
  ({ app, scratch } = session);
});
after(async () => {
  await session?.close();
});

// The UI process, known by the HOME it inherited from the test.
function uiPid() {
  for (const pid of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      if (!/^Name:\s*marplune$/m.test(readFileSync(`/proc/${pid}/status`, "utf8"))) continue;
      if (readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${app.home}`)) return pid;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  throw new Error("no UI process of this test");
}
const residentMiB = (pid) => parseInt(/^VmRSS:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1], 10) / 1024;

test("a long stream through the page and many large answers leave the UI process's memory flat", async () => {
  const pid = uiPid();
  // A file the bee prints over and over, until the page has had the whole stream.
  const file = path.join(scratch, "block.txt");
  writeFileSync(file, printableBytes(4 * MiB, 5));
  await inPage(
    app.driver,
    `async (id) => {
       const state = (window.__e2eStream = { bytes: 0 });
       window.__MARPLUNE__.subscribe({ channel(batch) {
         for (const [channel, , base64] of batch) if (channel === id) state.bytes += (base64.length * 3) / 4;
       } });
     }`,
    900010,
  );
  const before = residentMiB(pid);
  const spawned = await invoke(app.driver, "spawn_bee", {
    beeId: "e2e/stream",
    name: "stream",
    config: { command: `while true; do cat '${file}'; done` },
    interactive: false,
    channel: "__CHANNEL__:900010",
    projectDir: null,
  });
  assert.equal(spawned.value?.status, "running", JSON.stringify(spawned));
  await waitFor(
    async () => (await app.driver.executeScript("return window.__e2eStream.bytes")) >= STREAM_BYTES,
    "the whole stream in the page",
  );
  await invoke(app.driver, "kill_bee", { beeId: "e2e/stream" });
  const afterStream = residentMiB(pid);
  assert.ok(afterStream - before < BOUND_MIB, `the stream grew the UI process from ${before} to ${afterStream} MiB`);

  for (let seed = 0; seed < ANSWERS; seed += 1) {
    const got = await inPage(
      app.driver,
      "async (seed) => (await window.__MARPLUNE__.invoke('automation:sample_text', { length: 1048576, seed })).length",
      seed,
    );
    assert.deepEqual(got, { value: MiB });
  }
  const afterAnswers = residentMiB(pid);
  assert.ok(afterAnswers - afterStream < BOUND_MIB, `the answers grew the UI process from ${afterStream} to ${afterAnswers} MiB`);
});

test("a channel the page closed is sent nothing more while its bee goes on printing", async () => {
  const counter = path.join(scratch, "ticks");
  await inPage(
    app.driver,
    `async (id) => {
       const state = (window.__e2eClosed = { messages: 0 });
       window.__MARPLUNE__.subscribe({ channel(batch) {
         for (const [channel] of batch) if (channel === id) state.messages += 1;
       } });
     }`,
    900011,
  );
  const spawned = await invoke(app.driver, "spawn_bee", {
    beeId: "e2e/ticker",
    name: "ticker",
    config: { command: `i=0; while true; do i=$((i+1)); echo "tick $i"; echo $i > '${counter}'; sleep 0.02; done` },
    interactive: false,
    channel: "__CHANNEL__:900011",
    projectDir: null,
  });
  assert.equal(spawned.value?.status, "running", JSON.stringify(spawned));
  const messages = () => app.driver.executeScript("return window.__e2eClosed.messages");
  await waitFor(async () => (await messages()) > 0, "the first ticks in the page");
  assert.deepEqual(await invoke(app.driver, "close_channel", { channel: "__CHANNEL__:900011" }), { value: null });
  // What the core handed over before the close has arrived once a later reply has.
  await invoke(app.driver, "list_bees", {});
  const atClose = await messages();
  const ticks = () => (existsSync(counter) ? Number(readFileSync(counter, "utf8")) : 0);
  const ticksAtClose = ticks();
  await waitFor(() => ticks() >= ticksAtClose + 25, "25 more ticks");
  assert.equal(await messages(), atClose);
  const status = await invoke(app.driver, "get_bee_status", { beeId: "e2e/ticker" });
  assert.equal(status.value?.status, "running", JSON.stringify(status));
});
