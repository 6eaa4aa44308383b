// The bees outlive the page. The window's page runs in a web process of its own, which can end
// by itself (out of memory, a renderer or driver fault): a flooding bee whose shown widget paced
// it then stayed blocked for good, and no page came back. Here the web process is killed while a
// shown bee floods: the bee's output keeps growing, a new page comes, shows the same bee with its
// replay, and knows the queen's bees, also one spawned while no page was there.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import {
  HANG_LIMIT_MS,
  invoke,
  launch,
  makeProject,
  queenMcpStatus,
  showBee,
  terminalText,
  waitFor,
  waitForPage,
  workspaceSettings,
} from "./harness.js";
import { environmentOf, killWebProcesses, mcpTool, newestNumber, reattach, webProcesses } from "./page_process.js";

let app;
let project;
let mcpPort;
// The session on the page that came back after the last end of the web process, if any.
let session = null;
const driverNow = () => session?.driver ?? app.driver;
before(async () => {
  project = makeProject("Life", {
    idle: { command: "exec sleep 600", auto_start: true },
    // Waits for the test's go, then prints numbered lines for far longer than the test runs.
    flood: { command: "while [ ! -e go ]; do sleep 0.1; done; exec seq 1 2000000000", auto_start: true },
  });
  app = await launch({ settings: workspaceSettings([project.configPath]) });
  mcpPort = (await queenMcpStatus(app.driver)).port;
});
after(async () => {
  session?.close();
  await app?.close();
  project?.remove();
});

const newestLine = async (beeId) =>
  newestNumber((await mcpTool(mcpPort, "read_output", { bee_id: beeId, last_n_bytes: 256 })).output);

// The bee's output moves on without any page taking it.
async function growsWithoutThePage(beeId) {
  const before = await newestLine(beeId);
  await waitFor(async () => (await newestLine(beeId)) > before + 1000, `${beeId}'s output to grow`);
}

const shownBeeId = (driver) =>
  driver.executeScript(
    "const view = document.querySelector('.quab-terminal-slot--visible .quab-terminal-view'); return view ? view.dataset.beeId : null",
  );

const projectOfRow = (driver, beeId) =>
  driver.executeScript(
    "const row = document.querySelector('.quab-bee-row[data-bee-id=\"' + arguments[0] + '\"]'); const group = row && row.closest('[data-project-id]'); return group ? group.dataset.projectId : null",
    beeId,
  );

async function waitForShownTerminal(driver) {
  await waitForPage(driver);
  await waitFor(() => shownBeeId(driver), "a terminal shown on the new page");
}

// WebKit ends the automation session with the web process; the next one finds the new page. On a
// loaded machine a session can still attach to the page whose process was just killed, and ends
// with it: then it attaches again.
async function sessionOnNewPage() {
  const deadline = Date.now() + HANG_LIMIT_MS;
  for (;;) {
    session?.close();
    session = null;
    session = await waitFor(() => reattach(app.home).catch(() => null), "a session on the new page");
    try {
      await waitForShownTerminal(session.driver);
      return session.driver;
    } catch (error) {
      if (error?.name !== "NoSuchSessionError" || Date.now() > deadline) throw error;
    }
  }
}

test("a shown bee that floods runs on through three ends of the page's process, and each new page shows its replay", async () => {
  let driver = driverNow();
  await showBee(driver, "flood");
  const flood = await shownBeeId(driver);
  writeFileSync(path.join(project.folder, "go"), "");
  await waitFor(async () => /\d{4,}/.test(await terminalText(driver, "flood")), "the flood on screen");

  for (let round = 1; round <= 3; round += 1) {
    assert.ok(killWebProcesses(app.home) > 0, `round ${round}: a web process to kill`);
    await growsWithoutThePage(flood);
    driver = await sessionOnNewPage();
    assert.equal(await shownBeeId(driver), flood, `round ${round}: the bee shown before`);
    await waitFor(async () => /\d{4,}/.test(await terminalText(driver, "flood")), `round ${round}: the replay`);
    await growsWithoutThePage(flood);
  }
});

test("a queen bee spawned while no page is there appears in its project once a page is back, and again after a reload", async () => {
  const parent = await shownBeeId(driverNow());
  assert.ok(killWebProcesses(app.home) > 0, "a web process to kill");
  const spawned = await mcpTool(mcpPort, "spawn_bee", {
    name: "helper",
    command: "echo helper-ready; exec sleep 600",
    working_dir: "/",
    parent_id: parent,
  });
  const orphan = await mcpTool(mcpPort, "spawn_bee", {
    name: "orphan",
    command: "exec sleep 600",
    working_dir: project.folder,
  });
  const driver = await sessionOnNewPage();
  const projectId = await waitFor(() => projectOfRow(driver, spawned.beeId), "the queen bee's row");
  assert.equal(await projectOfRow(driver, parent), projectId, "beside its parent");
  assert.equal(await projectOfRow(driver, orphan.beeId), projectId, "in the project of its folder");

  await driver.navigate().refresh();
  await waitForShownTerminal(driver);
  assert.equal(await waitFor(() => projectOfRow(driver, spawned.beeId), "the row after the reload"), projectId);
  await invoke(driver, "kill_bee", { beeId: spawned.beeId });
  await invoke(driver, "kill_bee", { beeId: orphan.beeId });
});

test("a reload while a shown bee floods ends the pause its widget held", async () => {
  const driver = driverNow();
  await showBee(driver, "flood");
  const flood = await shownBeeId(driver);
  await driver.navigate().refresh();
  await growsWithoutThePage(flood);
  await waitForShownTerminal(driver);
  assert.equal(await shownBeeId(driver), flood);
  await waitFor(async () => /\d{4,}/.test(await terminalText(driver, "flood")), "the replay");
});

// The program gives its web process's script runtime options through the environment the web
// process inherits (a flooding terminal's garbage otherwise piles up to hundreds of MiB between
// collections). A web process started after the last one ended must have them too, and a bee
// must not: the environment a user's programs see is theirs.
test("every web process, also one started after the last ended, has the engine's options, and no bee sees them", async () => {
  const options = {
    JSC_maxEdenSizeForRateLimitingMultiplier: "0",
    JSC_heapGrowthMaxIncrease: "1",
    JSC_largeHeapSize: "16777216",
  };
  const hasOptions = () => {
    const pids = webProcesses(app.home);
    const has = (pid) =>
      Object.entries(options).every(([name, value]) => environmentOf(pid).includes(`${name}=${value}`));
    return pids.length > 0 && pids.every(has);
  };
  assert.ok(hasOptions(), "the web process has the options");
  assert.ok(killWebProcesses(app.home) > 0, "a web process to kill");
  await sessionOnNewPage();
  assert.ok(hasOptions(), "the new web process has the options");

  const names = Object.keys(options);
  const bee = await mcpTool(mcpPort, "spawn_bee", {
    name: "environment",
    command: `printf 'options:${names.map(() => " %s").join("")}\\n' ${names.map((name) => `"\${${name}-unset}"`).join(" ")}; exec sleep 600`,
    working_dir: project.folder,
  });
  const printed = () => mcpTool(mcpPort, "read_output", { bee_id: bee.beeId }).then((read) => read.output);
  assert.equal(
    await waitFor(async () => /options:[^\r\n]*(?=\r?\n)/.exec(await printed())?.[0], "the bee's line"),
    `options:${" unset".repeat(names.length)}`,
  );
  await invoke(driverNow(), "kill_bee", { beeId: bee.beeId });
});
