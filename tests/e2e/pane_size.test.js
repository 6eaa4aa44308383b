// Every pane has the same area and font, so a bee whose view was never shown runs at the size the
// shown one has, not at an unmade widget's 80x24, and a reload does not shrink it back.
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { launch, makeProject, queenMcpStatus, showBee, waitFor, waitForPage, workspaceSettings } from "./harness.js";

// Each bee writes its terminal's size whenever its question file appears.
const answering = (name) =>
  `while true; do if [ -e ask-${name} ]; then stty size > size-${name}.txt; rm -f ask-${name}; fi; sleep 0.1; done`;

let app;
let project;
before(async () => {
  project = makeProject("Sizes", {
    shown: { command: answering("shown"), auto_start: true },
    hidden: { command: answering("hidden"), auto_start: true },
  });
  app = await launch({ settings: workspaceSettings([project.configPath]) });
});
after(async () => {
  await app?.close();
  project?.remove();
});

async function sizeOf(name) {
  const file = path.join(project.folder, `size-${name}.txt`);
  rmSync(file, { force: true });
  writeFileSync(path.join(project.folder, `ask-${name}`), "");
  await waitFor(() => existsSync(file) && readFileSync(file, "utf8").includes("\n"), `${name}'s size`);
  return readFileSync(file, "utf8").trim();
}

test("a hidden bee has the shown pane's size, also after a reload", async () => {
  const { driver } = app;
  await showBee(driver, "shown");
  // The shown view's fit reaches its bee after a frame or two.
  await waitFor(async () => (await sizeOf("shown")) !== "24 80", "the shown pane's size");
  const shown = await sizeOf("shown");
  await waitFor(async () => (await sizeOf("hidden")) === shown, `the hidden bee at ${shown}`);
  // A bee the queen starts gets a view that is never shown.
  const { port } = await queenMcpStatus(driver);
  const call = { name: "spawn_bee", arguments: { name: "worker", command: answering("queen"), working_dir: project.folder } };
  const reply = await fetch(`http://127.0.0.1:${port}/mcp`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: call }),
  });
  assert.equal((await reply.json()).error, undefined);
  await waitFor(async () => (await sizeOf("queen")) === shown, `the queen's bee at ${shown}`);

  await driver.executeScript("location.reload()");
  await waitForPage(driver);
  await showBee(driver, "shown");
  // Both views have attached again (a hidden view's old resize came 100 ms after its attach),
  // and each question takes the bee at least one turn of its loop.
  await waitFor(() => driver.executeScript("return window.__MARPLUNE_CHANNEL_COUNT__ >= 2"), "both views attached");
  assert.equal(await sizeOf("shown"), shown);
  for (let ask = 0; ask < 3; ask += 1) assert.equal(await sizeOf("hidden"), shown);
});
