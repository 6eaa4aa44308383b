// A real bee in the real window: its output reaches the page through a channel, a reloaded page
// gets the buffer back from attach_channel and the live stream after it.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { inPage, invoke, launch, waitForPage, waitFor } from "./harness.js";

let app;
before(async () => {
  app = await launch();
});
after(async () => {
  await invoke(app.driver, "kill_bee", { beeId: "e2e/ticker" }).catch(() => {});
  await app?.close();
});

// Collects the text of channel `id` into window.__e2eOutput[id] (the page's own copy of the stream).
const collect = `(id) => {
  window.__e2eOutput = window.__e2eOutput || {};
  window.__e2eOutput[id] = "";
  window.__MARPLUNE__.subscribe({
    channel(batch) {
      for (const [channel, , base64] of batch) if (channel === id) window.__e2eOutput[id] += atob(base64);
    },
  });
  return Promise.resolve();
}`;

const output = (driver, id) => driver.executeScript(`return (window.__e2eOutput || {})[${id}] || ""`);

test("a bee's output arrives through its channel, and after a reload attach_channel replays and streams on", async () => {
  const { driver } = app;
  await inPage(driver, collect, 7);
  const config = { command: "i=0; while [ $i -lt 600 ]; do echo tick-$i; i=$((i+1)); sleep 0.1; done" };
  const spawned = await invoke(driver, "spawn_bee", {
    beeId: "e2e/ticker",
    name: "ticker",
    config,
    interactive: false,
    channel: "__CHANNEL__:7",
    projectDir: null,
  });
  assert.equal(spawned.value?.status, "running", JSON.stringify(spawned));
  await waitFor(async () => /tick-2\b/.test(await output(driver, 7)), "live output");

  await driver.navigate().refresh();
  await waitForPage(driver);
  await inPage(driver, collect, 1);
  const replay = await invoke(driver, "attach_channel", { beeId: "e2e/ticker", channel: "__CHANNEL__:1" });
  const replayed = Buffer.from(replay.value).toString();
  assert.match(replayed, /tick-0\r?\n/);
  const lastReplayed = Math.max(...[...replayed.matchAll(/tick-(\d+)/g)].map((m) => Number(m[1])));
  await waitFor(
    async () => new RegExp(`tick-${lastReplayed + 3}\\b`).test(await output(driver, 1)),
    "the stream after the replay",
  );

  const status = await invoke(driver, "get_bee_status", { beeId: "e2e/ticker" });
  assert.equal(status.value.status, "running");
  assert.deepEqual(await invoke(driver, "kill_bee", { beeId: "e2e/ticker" }), { value: null });
  assert.deepEqual(await invoke(driver, "list_bees", {}), { value: [] });
});
