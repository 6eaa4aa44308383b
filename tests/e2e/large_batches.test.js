// A flood of large channel batches reaches the page whole: checked in the page byte for byte
// (length and SHA-256 against the bytes the bee wrote), with no batch lost or out of order, and
// the program still answers afterwards.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { inPage, invoke, waitFor } from "./harness.js";
import { MiB, launchWithScratch, startCatBee, printableBytes, sha256 } from "./large_payloads.js";

let app;
let scratch;
let session;
before(async () => {
  session = await launchWithScratch(["e2e/flood"]);
  ({ app, scratch } = session);
});
after(async () => {
  await session?.close();
});

test("a burst of large channel batches arrives whole and in order", async () => {
  const flood = printableBytes(32 * MiB, 11);
  const file = path.join(scratch, "flood.txt");
  writeFileSync(file, flood);
  await inPage(
    app.driver,
    `async (id) => {
       const state = (window.__e2eFlood = { chunks: [], bytes: 0, next: 0, outOfOrder: 0, batches: 0 });
       window.__MARPLUNE__.subscribe({ channel(batch) {
         state.batches += 1;
         for (const [channel, index, base64] of batch) {
           if (channel !== id) continue;
           if (index !== state.next) state.outOfOrder += 1;
           state.next = index + 1;
           const text = atob(base64);
           const bytes = new Uint8Array(text.length);
           for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
           state.chunks.push(bytes);
           state.bytes += bytes.length;
         }
       } });
     }`,
    900002,
  );
  await startCatBee(app.driver, "e2e/flood", file, 900002);
  await waitFor(
    async () => (await app.driver.executeScript("return window.__e2eFlood.bytes")) >= flood.length,
    "the whole flood in the page",
  );
  const got = await inPage(
    app.driver,
    `async () => {
       const state = window.__e2eFlood;
       const all = new Uint8Array(state.bytes);
       let at = 0;
       for (const chunk of state.chunks) { all.set(chunk, at); at += chunk.length; }
       const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", all));
       return { bytes: state.bytes, outOfOrder: state.outOfOrder,
                sha256: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") };
     }`,
  );
  assert.deepEqual(got, { value: { bytes: flood.length, outOfOrder: 0, sha256: sha256(flood) } });
  const status = await invoke(app.driver, "get_bee_status", { beeId: "e2e/flood" });
  assert.equal(status.value?.status, "running", JSON.stringify(status));
  assert.deepEqual(await invoke(app.driver, "kill_bee", { beeId: "e2e/flood" }), { value: null });
});

// An answer that arrives while the page still holds batches settles its call before the rest of
// them are decoded, not after every batch the page was handed before it; an event keeps its place
// behind them.
test("an answer settles before the batches handed over ahead of it are decoded", async () => {
  const got = await inPage(
    app.driver,
    `async () => {
       const bridge = window.__MARPLUNE__;
       // Batches of 8 messages of 48 KiB for a channel the page never opened: only this reader
       // decodes them.
       const batches = 64;
       const perBatch = 8;
       const base64 = btoa("x".repeat(48 * 1024));
       const entry = (index) => "[999999," + index + "," + JSON.stringify(base64) + "]";
       const batchText = (b) =>
         "[" + Array.from({ length: perBatch }, (_, i) => entry(b * perBatch + i)).join(",") + "]";
       let handedOn = 0;
       let inOrder = true;
       let handedOnAtEvent = -1;
       const unsubscribe = bridge.subscribe({
         channel(batch) {
           for (const [, index, message] of batch) {
             if (index !== handedOn) inOrder = false;
             handedOn += atob(message).length > 0 ? 1 : 0;
           }
         },
         event(name) {
           if (name === "e2e:behind-the-batches") handedOnAtEvent = handedOn;
         },
       });
       try {
         const taken = Array.from({ length: batches }, (_, b) => bridge.channelText(batchText(b)));
         bridge.eventText("e2e:behind-the-batches", "null");
         await bridge.invoke("list_bees", {});
         const handedOnAtAnswer = handedOn;
         await Promise.all(taken);
         const all = batches * perBatch;
         return {
           handedOn,
           inOrder,
           answeredBeforeTheLastBatch: handedOnAtAnswer < all,
           eventAfterThem: handedOnAtEvent === all,
         };
       } finally {
         unsubscribe();
       }
     }`,
  );
  assert.deepEqual(got, {
    value: { handedOn: 512, inOrder: true, answeredBeforeTheLastBatch: true, eventAfterThem: true },
  });
});
