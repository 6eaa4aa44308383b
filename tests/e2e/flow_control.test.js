// A bee that floods for a long time while its terminal is shown: the widget's acknowledgements
// hold the core's reader back, so what the page has not parsed yet stays under the high watermark
// (plus the one read chunk that crosses it), and the whole output still arrives, in order. While
// output waits, the page takes it in frame-sized portions, each in full batches.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { inPage, launch, makeProject, showBee, terminalText, waitFor, workspaceSettings } from "./harness.js";

// The core's marks and read size (desktop/flow_window.hpp, pty_bridge/output_reader.hpp).
const HIGH_WATERMARK = 1 << 20;
const READ_CHUNK = 4096;
const LINES = 500_000;
// The batches a busy widget's portions go in, and the messages they hold (desktop/channel_hub.hpp):
// a batch is full once its next message would not fit.
const BATCH_BYTES = 128 << 10;
const MESSAGE_BYTES = 64 << 10;
const PORTION_LINES = 2_000_000;

let app;
let project;
before(async () => {
  project = makeProject("Flow", {
    // Waits for the test's go, then prints numbered lines as fast as the terminal takes them.
    flood: { command: `while [ ! -e go ]; do sleep 0.1; done; seq 1 ${LINES}; exec sleep 600`, auto_start: true },
    portions: { command: `while [ ! -e go-portions ]; do sleep 0.1; done; seq 1 ${PORTION_LINES}; exec sleep 600`, auto_start: true },
  });
  app = await launch({ settings: workspaceSettings([project.configPath]) });
});
after(async () => {
  await app?.close();
  project?.remove();
});

test("a shown bee that floods is held to the watermark, and its output arrives whole and in order", async () => {
  const { driver } = app;
  await showBee(driver, "flood");
  // A tap on the page's channel batches checks every line as it arrives: numbered 1, 2, 3, ...
  await inPage(
    driver,
    `async () => {
       const state = (window.__e2eFlow = { channel: null, next: 1, partial: "", faults: 0, bytes: 0 });
       window.__MARPLUNE__.subscribe({ channel(batch) {
         for (const [channel, , base64] of batch) {
           const text = atob(base64);
           if (state.channel === null) state.channel = channel;
           if (channel !== state.channel) continue;
           state.bytes += text.length;
           const lines = (state.partial + text).split("\\r\\n");
           state.partial = lines.pop();
           for (const line of lines) {
             if (line === String(state.next)) state.next += 1;
             else state.faults += 1;
           }
         }
       } });
     }`,
  );
  writeFileSync(path.join(project.folder, "go"), "");
  const channel = await waitFor(() => driver.executeScript("return window.__e2eFlow.channel"), "the first batch");

  let peak = 0;
  const flow = async () => {
    const reply = await inPage(
      driver,
      "(channel) => window.__MARPLUNE__.invoke('automation:channel_flow', { channel })",
      `__CHANNEL__:${channel}`,
    );
    assert.equal(reply.error, undefined);
    assert.notEqual(reply.value, null, "the widget paces its channel");
    peak = Math.max(peak, reply.value.peak);
    return reply.value;
  };
  await waitFor(
    async () => {
      await flow();
      return driver.executeScript(`return window.__e2eFlow.next > ${LINES} || window.__e2eFlow.faults > 0`);
    },
    "every line in the page",
  );
  const state = await driver.executeScript("return window.__e2eFlow");
  assert.equal(state.faults, 0, `a line out of order or cut, at ${state.next}`);
  assert.equal(state.next, LINES + 1);
  assert.ok(peak <= HIGH_WATERMARK + READ_CHUNK, `peak unacknowledged ${peak}`);
  // The widget parses everything it was given, and says so.
  await waitFor(async () => (await flow()).unacknowledged === 0, "the last acknowledgement");
  await waitFor(async () => (await terminalText(driver, "flood")).includes(String(LINES)), "the last line shown");
});

test("while output waits, a shown terminal takes its portions in full batches, in order and whole", async () => {
  const { driver } = app;
  await showBee(driver, "portions");
  await inPage(
    driver,
    `async () => {
       const state = (window.__e2ePortions = { channel: null, next: 1, partial: "", faults: 0, batches: [] });
       window.__MARPLUNE__.subscribe({ channel(batch) {
         let bytes = 0;
         for (const [channel, , base64] of batch) {
           if (state.channel === null) state.channel = channel;
           if (channel !== state.channel) continue;
           const text = atob(base64);
           bytes += text.length;
           const lines = (state.partial + text).split("\\r\\n");
           state.partial = lines.pop();
           for (const line of lines) {
             if (line === String(state.next)) state.next += 1;
             else state.faults += 1;
           }
         }
         if (bytes > 0) state.batches.push(bytes);
       } });
     }`,
  );
  writeFileSync(path.join(project.folder, "go-portions"), "");
  await waitFor(
    () => driver.executeScript(`return window.__e2ePortions.next > ${PORTION_LINES} || window.__e2ePortions.faults > 0`),
    "every line in the page",
  );
  const state = await driver.executeScript("return window.__e2ePortions");
  assert.equal(state.faults, 0, `a line out of order or cut, at ${state.next}`);
  assert.equal(state.next, PORTION_LINES + 1);
  // The first batches go at once to a widget with nothing to parse, the last ones hold what the
  // bee printed last; in between, output waits in the core while the widget parses, and its
  // portions go as full batches. A starved bee can leave the core with less than a batch now and
  // then, so the rule is read off the typical batch, not every one.
  const total = state.batches.reduce((sum, bytes) => sum + bytes, 0);
  let offset = 0;
  const middle = [];
  for (const bytes of state.batches) {
    if (offset >= HIGH_WATERMARK && offset + bytes <= total - HIGH_WATERMARK) middle.push(bytes);
    offset += bytes;
  }
  const sizes = middle.toSorted((a, b) => a - b);
  assert.ok(sizes.length > 0, "batches while output waited");
  const median = sizes[Math.floor(sizes.length / 2)];
  assert.ok(median > BATCH_BYTES - MESSAGE_BYTES, `typical batch ${median} bytes, of ${sizes.join(" ")}`);
});
