// A bee that floods for a long time while its terminal is shown: the widget's acknowledgements
// hold the core's reader back, so what the page has not parsed yet stays under the high watermark
// (plus the one read chunk that crosses it), and the whole output still arrives, in order.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { inPage, launch, makeProject, showBee, terminalText, waitFor, workspaceSettings } from "./harness.js";

// The core's marks and read size (desktop/flow_window.hpp, pty_bridge/output_reader.hpp).
const HIGH_WATERMARK = 1 << 20;
const READ_CHUNK = 4096;
const LINES = 500_000;

let app;
let project;
before(async () => {
  project = makeProject("Flow", {
    // Waits for the test's go, then prints numbered lines as fast as the terminal takes them.
    flood: { command: `while [ ! -e go ]; do sleep 0.1; done; seq 1 ${LINES}; exec sleep 600`, auto_start: true },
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
  const channel = await waitFor(() => driver.executeScript("return window.__e2eFlow.channel"), 15_000, "the first batch");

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
    110_000,
    "every line in the page",
  );
  const state = await driver.executeScript("return window.__e2eFlow");
  assert.equal(state.faults, 0, `a line out of order or cut, at ${state.next}`);
  assert.equal(state.next, LINES + 1);
  assert.ok(peak <= HIGH_WATERMARK + READ_CHUNK, `peak unacknowledged ${peak}`);
  // The widget parses everything it was given, and says so.
  await waitFor(async () => (await flow()).unacknowledged === 0, 15_000, "the last acknowledgement");
  await waitFor(async () => (await terminalText(driver, "flood")).includes(String(LINES)), 15_000, "the last line shown");
});
