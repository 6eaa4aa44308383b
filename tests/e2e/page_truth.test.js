// What the page shows after a reload and after a failed save, in the real window: every running
// bee of every workspace back in its project with its state and its "(Orchestrator)" mark, and a
// settings change on a data folder that cannot be written said with the core's text.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Key } from "selenium-webdriver";
import { launch, makeProject, queenMcpStatus, waitFor, waitForPage } from "./harness.js";
import { mcpTool } from "./page_process.js";

let app;
let alpha;
let beta;
before(async () => {
  alpha = makeProject("Alpha", { server: { command: "exec sleep 600", auto_start: true } });
  beta = makeProject("Beta", { idle: { command: "exec sleep 600" } });
  app = await launch({
    settings: {
      workspaces: [
        { id: "one", name: "One", projectPaths: [alpha.configPath] },
        { id: "two", name: "Two", projectPaths: [beta.configPath] },
      ],
      activeWorkspaceId: "one",
      openProjectPaths: [alpha.configPath],
    },
  });
});
after(async () => {
  await app?.close();
  alpha?.remove();
  beta?.remove();
});

// Each row the sidebar shows: its bee id, name, the state its icon draws and its project.
const rows = (driver) =>
  driver.executeScript(`return Array.from(document.querySelectorAll(".quab-bee-row"), (row) => ({
    id: row.dataset.beeId,
    name: row.querySelector(".quab-row-name")?.textContent ?? "",
    status: row.querySelector("[data-status]")?.dataset.status ?? null,
    project: row.closest("[data-project-id]")?.dataset.projectId ?? null,
  }))`);

async function switchTo(driver, name) {
  await (await driver.findElement({ css: ".quab-workspace-button" })).click();
  const entries = await driver.findElements({ css: ".quab-workspace-list .quab-workspace-entry" });
  for (const entry of entries) {
    if ((await entry.getText()).includes(name)) {
      await entry.click();
      return;
    }
  }
  throw new Error(`no workspace entry ${name}`);
}

test("a reload with another workspace active keeps every running bee running in its project, with its Orchestrator mark", async () => {
  const { driver } = app;
  const server = await waitFor(
    async () => (await rows(driver)).find((r) => r.id.endsWith("/server") && r.status === "running"),
    "the server running",
  );
  // A terminal the page alone knows, and a bee of the queen's working for the server.
  // Ctrl+Shift+T, which opens a terminal wherever the focus is (a focused bee keeps Ctrl+T).
  await driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys("t").keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
  const terminal = await waitFor(
    async () => (await rows(driver)).find((r) => /\/terminal-\d+$/.test(r.id) && r.status === "running"),
    "the terminal running",
  );
  const { port } = await queenMcpStatus(driver);
  const helper = await mcpTool(port, "spawn_bee", {
    name: "helper",
    command: "exec sleep 600",
    working_dir: "/",
    parent_id: server.id,
  });
  const before = await waitFor(
    async () => {
      const now = await rows(driver);
      const mark = now.find((r) => r.id === server.id)?.name.includes("(Orchestrator)");
      return mark && now.some((r) => r.id === helper.beeId) ? now : null;
    },
    "the helper beside its orchestrator",
  );

  await switchTo(driver, "Two");
  await waitFor(async () => (await rows(driver)).some((r) => r.id.endsWith("/idle")), "workspace Two");
  await driver.navigate().refresh();
  await waitForPage(driver);
  await waitFor(async () => (await rows(driver)).some((r) => r.id.endsWith("/idle")), "workspace Two again");
  await switchTo(driver, "One");

  const expected = before.filter((r) => [server.id, terminal.id, helper.beeId].includes(r.id));
  const after = await waitFor(
    async () => {
      const now = (await rows(driver)).filter((r) => expected.some((e) => e.id === r.id));
      return now.length === expected.length && now.every((r) => r.status === "running") ? now : null;
    },
    "every bee back",
  ).catch(async () => rows(driver));
  const pick = ({ id, name, project, status }) => ({ id, name, project, status });
  assert.deepEqual(after.map(pick), expected.map(pick));
  assert.equal(await driver.executeScript('return !!document.querySelector("[data-project-id=\\"queen\\"]")'), false);
  const listed = await driver.executeAsyncScript(
    "const done = arguments[0]; window.__MARPLUNE__.invoke('list_bees', {}).then(done, (e) => done(String(e)));",
  );
  for (const id of [server.id, terminal.id, helper.beeId]) {
    assert.equal(listed.find((b) => b.id === id)?.status, "running", `${id} still runs`);
  }
  await mcpTool(port, "kill_bee", { bee_id: helper.beeId });
});

// The settings document is written to a folder the program cannot write; the user sees why.
test("a read-only data folder makes a settings change show the core's error, and a later change clears it", async () => {
  const { driver } = app;
  const folder = path.join(app.home, ".marplune");
  // chmod does not hold back the superuser; the immutable flag does.
  const root = process.getuid?.() === 0;
  const lock = () => (root ? execFileSync("chattr", ["+i", folder]) : chmodSync(folder, 0o555));
  const unlock = () => (root ? execFileSync("chattr", ["-i", folder]) : chmodSync(folder, 0o755));
  lock();
  try {
    await (await driver.findElement({ css: ".quab-theme-toggle" })).click();
    const notice = await waitFor(
      async () => (await driver.findElements({ css: '.quab-save-notice[data-save-target="settings"]' }))[0],
      "the notice",
    );
    const reason = await (await notice.findElement({ css: ".quab-save-notice-reason" })).getText();
    assert.match(reason, /not permitted|denied|read-only/i);
  } finally {
    unlock();
  }
  await (await driver.findElement({ css: ".quab-theme-toggle" })).click();
  await waitFor(
    async () => (await driver.findElements({ css: ".quab-save-notice, .quab-save-unsaved" })).length === 0,
    "the notice gone once a save succeeds",
  );
});
