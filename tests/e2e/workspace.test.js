// The sidebar and the app root in the real window: a project added through the folder picker (its
// answer written by the test into the automation-only picks file), the active bee, the hotkeys'
// capture phase, the native window title, crash notifications and the queen's notify tool (both
// recorded through the automation-only notification record) and a project whose file went away
// staying listed as missing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { Key } from "selenium-webdriver";
import { launch, makeProject, queenMcpStatus, waitFor, workspaceSettings } from "./harness.js";

const scratch = mkdtempSync(path.join(tmpdir(), "marplune-e2e-seams-"));
const picks = path.join(scratch, "picks");
const notifications = path.join(scratch, "notifications.jsonl");
const seams = { MARPLUNE_AUTOMATION_PICKS: picks, MARPLUNE_AUTOMATION_NOTIFICATIONS: notifications };
const quiet = { notifyOnlyWhenHidden: false, notifyOnCrash: true };

const readText = (file) => (existsSync(file) ? readFileSync(file, "utf8") : "");
const savedSettings = (home) => JSON.parse(readText(path.join(home, ".marplune", "settings.json")) || "{}");

// The native window's title, as the window manager sees it.
function nativeTitleIs(title) {
  try {
    const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    return execFileSync("xdotool", ["search", "--name", `^${escaped}$`]).toString().trim() !== "";
  } catch {
    return false;
  }
}

let app;
let project;
before(async () => {
  project = makeProject("Hive", {
    // Keeps every byte it is sent, so a key that leaks through to the terminal shows up.
    keeper: { command: "stty raw -echo; exec cat > input.bin", auto_start: true },
    faller: { command: "sleep 1; exit 1", auto_start: false },
  });
  app = await launch({ settings: { ...workspaceSettings([]), ...quiet }, env: seams });
});
after(async () => {
  await app?.close();
  project?.remove();
  rmSync(scratch, { recursive: true, force: true });
});

// The project's first and second bee as the sidebar lists them.
let firstBee;
let secondBee;
const rowOf = (name) => ({ css: `.quab-bee-row[data-bee-id$="/${name}"]` });

test("a project added through the folder picker joins the workspace and its first bee becomes active", async () => {
  const { driver } = app;
  writeFileSync(picks, `${project.folder}\n`);
  await (await waitFor(async () => (await driver.findElements({ css: ".quab-footer-add" }))[0], "the add button")).click();
  await waitFor(async () => (await driver.findElements(rowOf("faller"))).length === 1, "the project's bees");
  // The project's bees are listed in the file's order (tests/e2e/project_files.test.js holds it to that).
  const [rows, active] = await driver.executeScript(
    "return [Array.from(document.querySelectorAll('.quab-bee-row'), (row) => row.dataset.beeId)," +
      " Array.from(document.querySelectorAll('.quab-bee-row--active'), (row) => row.dataset.beeId)]",
  );
  assert.equal(active.length, 1);
  assert.equal(active[0], rows[0]);
  [firstBee, secondBee] = rows.map((id) => id.slice(id.lastIndexOf("/") + 1));
  await waitFor(
    () => JSON.stringify(savedSettings(app.home).workspaces?.[0]?.projectPaths) === JSON.stringify([project.configPath]),
    "the workspace's saved project list",
  );
});

test("the window title follows the active bee", async () => {
  const { driver } = app;
  await waitFor(() => nativeTitleIs(`${firstBee} · Marplune`), "the first bee's title");
  await driver.findElement(rowOf(secondBee)).click();
  await waitFor(() => nativeTitleIs(`${secondBee} · Marplune`), "the second bee's title");
  await driver.findElement(rowOf(firstBee)).click();
  await waitFor(() => nativeTitleIs(`${firstBee} · Marplune`), "the first bee's title again");
});

test("Ctrl+Shift+K opens the palette from a terminal before the terminal sees it", async () => {
  const { driver } = app;
  await driver.findElement(rowOf("keeper")).click();
  const input = path.join(project.folder, "input.bin");
  await waitFor(() => existsSync(input), "the bee to start");
  await driver.findElement({ css: ".quab-terminal-slot--visible .quab-terminal-container" }).click();
  await driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys("k").keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
  await waitFor(async () => (await driver.findElements({ css: ".quab-palette" })).length === 1, "the palette");
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(async () => (await driver.findElements({ css: ".quab-palette" })).length === 0, "the palette to close");
  // A key typed afterwards does arrive, so the missing Ctrl+Shift+K byte (0x0b) was caught, not late.
  await driver.findElement({ css: ".quab-terminal-slot--visible .quab-terminal-container" }).click();
  await driver.actions().sendKeys("z").perform();
  await waitFor(() => readText(input).includes("z"), "the key after the palette");
  assert.equal(readText(input).includes("\x0b"), false, JSON.stringify(readText(input)));
});

test("a crash raises a notification", async () => {
  const { driver } = app;
  await driver.findElement(rowOf("faller")).click();
  // A stopped command shows its overlay; starting it is the user's choice.
  const start = await waitFor(
    async () => (await driver.findElements({ css: ".quab-terminal-slot--visible .quab-terminal-start" }))[0],
    "the start button",
  );
  await start.click();
  await waitFor(() => readText(notifications).includes("crashed"), "the crash notification");
  const notes = readText(notifications).split("\n").filter(Boolean).map((line) => JSON.parse(line));
  assert.deepEqual(notes, [{ title: "faller crashed", body: "Exited with code 1 · Hive" }]);
});

test("the queen's notify tool is recorded like every other notification", async () => {
  const { driver } = app;
  const status = await queenMcpStatus(driver);
  const call = { jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: "notify", arguments: { title: "Queen", body: "All bees done" } } };
  const reply = await fetch(`http://127.0.0.1:${status.port}/mcp`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(call),
  });
  assert.equal(reply.status, 200);
  assert.equal((await reply.json()).error, undefined);
  await waitFor(() => readText(notifications).includes("Queen"), "the queen's notification");
  const notes = readText(notifications).split("\n").filter(Boolean).map((line) => JSON.parse(line));
  assert.deepEqual(notes.at(-1), { title: "Queen", body: "All bees done" });
});

// A project whose file went away (a branch without it, a folder removed) used to leave the
// workspace and the sidebar at the next start without a word, and did not come back with its file.
test("a project whose quab.yml was removed is still listed after a restart, and opens again once it is back", async () => {
  const kept = makeProject("Kept", { idle: { command: "sleep 300" } });
  const gone = makeProject("Gone", { idle: { command: "sleep 300" } });
  const home = mkdtempSync(path.join(tmpdir(), "marplune-e2e-home-"));
  const lists = [gone.configPath, kept.configPath];
  const first = await launch({ home, settings: workspaceSettings(lists) });
  const groupNames = (driver) =>
    driver.executeScript(
      "return Array.from(document.querySelectorAll('.quab-project-header'), (header) => header.textContent)",
    );
  try {
    await waitFor(async () => (await groupNames(first.driver)).some((text) => /Gone/.test(text)), "both projects");
  } finally {
    await first.close();
  }
  const yaml = readFileSync(gone.configPath, "utf8");
  rmSync(gone.configPath);
  const next = await launch({ home });
  try {
    const { driver } = next;
    const missing = { css: `.quab-missing-project[data-missing-project="${gone.configPath}"]` };
    const entry = await waitFor(async () => (await driver.findElements(missing))[0], "the missing project");
    assert.ok((await entry.getText()).includes(gone.configPath), await entry.getText());
    assert.equal((await groupNames(driver)).filter((text) => /Kept/.test(text)).length, 1);
    // The start writes the settings once; both lists still name the project.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const saved = savedSettings(home);
    assert.deepEqual(saved.workspaces?.[0]?.projectPaths, lists);
    assert.deepEqual(saved.openProjectPaths, lists);

    writeFileSync(gone.configPath, yaml);
    await (await entry.findElement({ css: "button" })).click();
    await waitFor(async () => (await groupNames(driver)).some((text) => /Gone/.test(text)), "the project back");
    assert.equal((await driver.findElements(missing)).length, 0);
  } finally {
    await next.close();
    rmSync(home, { recursive: true, force: true });
    kept.remove();
    gone.remove();
  }
});
