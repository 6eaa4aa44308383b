// Where the user's keys go in the real window, typed as real X key events (xdotool): a focused
// terminal keeps the shell's Ctrl keys, the page's actions take Ctrl+Shift there, the palette gives
// the focus back, and a bee shown without the user's pick takes no key from a field or a dialog.
// Each bee keeps every byte it is sent, raw, in a file.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { invoke, launch, makeProject, showBee as showBeeIn, waitFor, workspaceSettings } from "./harness.js";
import { beeFileText } from "./bee_files.js";

// Raw and without signals, so Ctrl+C, Ctrl+\ and Ctrl+Z arrive as bytes too.
const logging = (file) => ({ command: `stty raw -echo -isig -iexten -ixon; exec cat > ${file}`, auto_start: true });

let app;
let project;
const fileText = (name) => beeFileText(project.folder, name);

before(async () => {
  project = makeProject("Keys", {
    shell: logging("shell.bin"),
    other: logging("other.bin"),
    victim: logging("victim.bin"),
    spare: logging("spare.bin"),
  });
  app = await launch({ settings: workspaceSettings([project.configPath]) });
  await waitFor(() => ["shell", "other", "victim", "spare"].every((b) => existsSync(path.join(project.folder, `${b}.bin`))), 20_000, "the bees");
});
after(async () => {
  await app?.close();
  project?.remove();
});

const showBee = (name) => showBeeIn(app.driver, name);

// The visible windows whose title matches; xdotool fails when there is none.
function windowsNamed(pattern) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", pattern], { stdio: ["ignore", "pipe", "ignore"] })
      .toString()
      .trim()
      .split("\n")
      .filter(Boolean);
  } catch {
    return [];
  }
}

const appWindow = () => windowsNamed("Marplune")[0];

/** Real key presses into the program's window, in xdotool's names ("ctrl+shift+k", "Escape"). */
function keys(...names) {
  execFileSync("xdotool", ["windowfocus", "--sync", appWindow()]);
  execFileSync("xdotool", ["key", "--delay", "30", ...names]);
}

function typeText(text) {
  execFileSync("xdotool", ["windowfocus", "--sync", appWindow()]);
  execFileSync("xdotool", ["type", "--delay", "30", text]);
}

const page = (script, ...args) => app.driver.executeScript(script, ...args);
const paletteOpen = () => page("return !!document.querySelector('.quab-palette')");
const focusIn = (selector) => page("return !!document.activeElement?.closest(arguments[0])", selector);

async function focusShownTerminal() {
  await app.driver.findElement({ css: ".quab-terminal-slot--visible .quab-terminal-container" }).click();
  await waitFor(() => focusIn(".quab-terminal-slot--visible .xterm"), 5000, "the terminal's focus");
}

/** Waits until the bee's file has grown by `expected` and returns what came. */
async function arrived(file, before, expected) {
  await waitFor(() => fileText(file).length >= before.length + expected.length, 10_000, `${JSON.stringify(expected)} in ${file}`);
  // Anything after the expected bytes would show up here too.
  await new Promise((resolve) => setTimeout(resolve, 300));
  return fileText(file).slice(before.length);
}

test("the shell's Ctrl keys reach the bee as their bytes and open nothing", async () => {
  await showBee("shell");
  await focusShownTerminal();
  const before = fileText("shell.bin");
  const beesBefore = await page("return document.querySelectorAll('.quab-bee-row').length");
  keys("ctrl+w", "ctrl+e", "ctrl+d", "ctrl+k", "ctrl+t", "ctrl+o", "ctrl+backslash", "ctrl+f", "ctrl+n");
  assert.equal(JSON.stringify(await arrived("shell.bin", before, "\x17\x05\x04\x0b\x14\x0f\x1c\x06\x0e")), JSON.stringify("\x17\x05\x04\x0b\x14\x0f\x1c\x06\x0e"));
  assert.equal(await paletteOpen(), false);
  assert.equal(await page("return document.querySelector('[aria-modal=\"true\"]') === null"), true);
  assert.equal(await page("return !!document.querySelector('.quab-sidebar-filter')"), true, "the sidebar stays");
  assert.equal(await page("return document.querySelectorAll('.quab-bee-row').length"), beesBefore);
  assert.equal(await page("return !!document.querySelector('.quab-terminal-search, .quab-search-bar')"), false);
  assert.deepEqual(windowsNamed("Open Quab Project"), [], "no folder chooser");
});

test("Ctrl+Shift+K opens the palette from a terminal; a bee's name and Enter show it running", async () => {
  await showBee("shell");
  await focusShownTerminal();
  const before = fileText("shell.bin");
  keys("ctrl+shift+k");
  await waitFor(() => focusIn(".quab-palette"), 5000, "the palette's field");
  typeText("other");
  keys("Return");
  await waitFor(
    () => page("return !!document.querySelector('.quab-terminal-slot--visible .quab-terminal-view[data-bee-id$=\"/other\"]')"),
    5000,
    "other shown",
  );
  assert.equal((await invoke(app.driver, "get_bee_status", { beeId: await beeIdOf("other") })).value?.status, "running");
  assert.equal(await paletteOpen(), false);
  // The bee shown by the palette has the keyboard; the one it left got nothing.
  const otherBefore = fileText("other.bin");
  typeText("o1");
  assert.equal(await arrived("other.bin", otherBefore, "o1"), "o1");
  assert.equal(fileText("shell.bin"), before);
});

test("Escape from the palette gives the focus back: a typed line reaches the bee whole", async () => {
  await showBee("shell");
  await focusShownTerminal();
  const before = fileText("shell.bin");
  keys("ctrl+shift+k");
  await waitFor(() => focusIn(".quab-palette"), 5000, "the palette's field");
  keys("Escape");
  await waitFor(async () => !(await paletteOpen()), 5000, "the palette to close");
  typeText("echo whole");
  keys("Return");
  assert.equal(JSON.stringify(await arrived("shell.bin", before, "echo whole\r")), JSON.stringify("echo whole\r"));
});

test("Ctrl+K opens the palette from the filter field and Escape gives the field its focus back", async () => {
  await app.driver.findElement({ css: ".quab-sidebar-filter" }).click();
  keys("ctrl+k");
  await waitFor(() => focusIn(".quab-palette"), 5000, "the palette's field");
  keys("Escape");
  await waitFor(() => focusIn(".quab-sidebar-filter"), 5000, "the filter's focus");
});

// The queen's kill removes the shown bee; the next one is shown without the user's pick.
const beeIdOf = (name) =>
  page("return document.querySelector('.quab-bee-row[data-bee-id$=\"/' + arguments[0] + '\"]').dataset.beeId", name);
const shownBeeId = () =>
  page("return document.querySelector('.quab-terminal-slot--visible .quab-terminal-view')?.dataset.beeId ?? null");

async function queenKills(id) {
  await invoke(app.driver, "kill_bee", { beeId: id });
  await invoke(app.driver, "plugin:event|emit", { event: "queen:bee-killed", payload: { beeId: id } });
  await waitFor(async () => (await shownBeeId()) !== id, 5000, `${id} to leave`);
}

async function clearFilter() {
  await app.driver.findElement({ css: ".quab-sidebar-filter" }).click();
  keys("ctrl+a", "BackSpace");
  await waitFor(async () => (await page("return document.querySelector('.quab-sidebar-filter').value")) === "", 5000, "an empty filter");
}

// What every bee but the killed one received (the kill itself sends its bee a Ctrl+C).
const bytesOfBeesBut = (killed) =>
  ["shell", "other", "victim", "spare"]
    .filter((b) => b !== killed)
    .map((b) => fileText(`${b}.bin`))
    .join("|");

test("a queen kill of the shown bee while the user types in the filter field sends nothing to any bee", async () => {
  await showBee("victim");
  const victim = await beeIdOf("victim");
  await app.driver.findElement({ css: ".quab-sidebar-filter" }).click();
  typeText("ab");
  const before = bytesOfBeesBut("victim");
  await queenKills(victim);
  typeText("cd");
  await waitFor(async () => (await page("return document.querySelector('.quab-sidebar-filter').value")) === "abcd", 5000, "the field's text");
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(bytesOfBeesBut("victim"), before);
  await clearFilter();
});

test("a queen kill of the shown bee while the add-command dialog is open sends nothing to any bee", async () => {
  await showBee("spare");
  const spare = await beeIdOf("spare");
  await focusShownTerminal();
  keys("ctrl+shift+d");
  await waitFor(() => focusIn("[aria-modal=\"true\"]"), 5000, "the dialog's field");
  const before = bytesOfBeesBut("spare");
  await queenKills(spare);
  typeText("web");
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(bytesOfBeesBut("spare"), before);
  assert.equal(await page("return document.activeElement.value"), "web");
  keys("Escape");
  await waitFor(() => page("return document.querySelector('[aria-modal=\"true\"]') === null"), 5000, "the dialog to close");
});

test("a terminal whose shell runs asks before Ctrl+Shift+W closes it", async () => {
  keys("ctrl+shift+t");
  const id = await waitFor(async () => {
    const shown = await shownBeeId();
    return shown && !shown.endsWith("/shell") && !shown.endsWith("/other") ? shown : null;
  }, 10_000, "the new terminal");
  await waitFor(async () => (await invoke(app.driver, "get_bee_status", { beeId: id })).value?.status === "running", 15_000, "its shell");
  await focusShownTerminal();
  keys("ctrl+shift+w");
  const question = await waitFor(() => windowsNamed("^Close terminal\\?$")[0], 10_000, "the question");
  execFileSync("xdotool", ["windowfocus", "--sync", question]);
  execFileSync("xdotool", ["key", "--clearmodifiers", "Escape"]);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await shownBeeId(), id, "Cancel keeps the terminal");
});
