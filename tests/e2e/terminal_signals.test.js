// What a terminal tells the user beyond its text, in the real window: the bell and the title of a
// bee nobody looks at still reach the user, once (showing the bee replays its buffer, whose old
// bells must not ring again); every run of a restarting bee stays readable after a replay; and an
// OSC 8 link opens through the desktop's handler, without the engine's own prompt.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { Origin } from "selenium-webdriver";
import { launch, makeProject, showBee, terminalText, waitFor, workspaceSettings } from "./harness.js";

let app;
let project;
let scratch;
const inFolder = (name) => path.join(project.folder, name);
const touch = (name) => writeFileSync(inFolder(name), "");
const lines = (file) => (existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l)) : []);
const waitForFile = (name) => `while [ ! -e ${name} ]; do sleep 0.1; done`;

before(async () => {
  project = makeProject("Signals", {
    shown: {
      command: "printf '\\033]8;;https://example.com/from-osc8\\033\\\\open-this-link\\033]8;;\\033\\\\\\n'; exec sleep 600",
      auto_start: true,
    },
    ringer: {
      command: `${waitForFile("ring-one")}; printf 'first\\a\\n'; ${waitForFile("ring-two")}; printf 'second\\a\\n'; exec sleep 600`,
      auto_start: true,
    },
    helper: {
      command: `${waitForFile("set-title")}; printf '\\033]0;\\342\\234\\263 Fixing the tests\\007'; exec sleep 600`,
      auto_start: true,
      type: "agent",
    },
    crasher: {
      command:
        "n=$(cat runs 2>/dev/null || echo 0); n=$((n+1)); echo $n > runs; echo \"run $n crashed\"; " +
        `if [ $n -ge 3 ]; then ${waitForFile("more")}; echo printed-while-hidden; touch printed; exec sleep 600; fi; exit 3`,
      auto_start: true,
      auto_restart: true,
    },
  });
  scratch = mkdtempSync(path.join(tmpdir(), "marplune-e2e-signals-"));
  app = await launch({
    settings: { ...workspaceSettings([project.configPath]), notifyOnBell: true, notifyOnlyWhenHidden: false },
    env: {
      MARPLUNE_AUTOMATION_NOTIFICATIONS: path.join(scratch, "notifications.jsonl"),
      MARPLUNE_AUTOMATION_OPENED: path.join(scratch, "opened.jsonl"),
    },
  });
});
after(async () => {
  await app?.close();
  project?.remove();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const bells = () => lines(path.join(scratch, "notifications.jsonl")).filter((n) => n.title === "ringer needs attention");

test("a hidden bee's bell gives one notification, and showing it gives none more", async () => {
  await showBee(app.driver, "shown");
  touch("ring-one");
  await waitFor(() => bells().length === 1, "the hidden bee's bell");
  await showBee(app.driver, "ringer");
  await waitFor(async () => /first/.test(await terminalText(app.driver, "ringer")), "the replayed output");
  // A bell that comes after the replay is the next notification: an old one rung again comes first.
  touch("ring-two");
  await waitFor(() => bells().length >= 2, "the shown bee's bell");
  await waitFor(async () => /second/.test(await terminalText(app.driver, "ringer")), "the second output");
  assert.equal(bells().length, 2);
});

test("a hidden agent's title renames its row", async () => {
  await showBee(app.driver, "shown");
  touch("set-title");
  await waitFor(
    () =>
      app.driver.executeScript(
        "return document.querySelector('.quab-bee-row[data-bee-id$=\"/helper\"]')?.textContent.includes('Fixing the tests')",
      ),
    "the row to take the title",
  );
});

test("three crashes of an auto-restarting bee leave all three runs on screen, also after a replay", async () => {
  const { driver } = app;
  await showBee(driver, "crasher");
  const allRuns = (text) =>
    /run 1 crashed[\s\S]*restarted automatically[\s\S]*run 2 crashed[\s\S]*restarted automatically[\s\S]*run 3 crashed/.test(
      text,
    );
  await waitFor(async () => allRuns(await terminalText(driver, "crasher")), "three runs on screen").catch(
    async (error) => {
      throw new Error(`${error.message}:\n${await terminalText(driver, "crasher")}`);
    },
  );
  // Output that goes by while the view is hidden makes showing it replay the bee's buffer.
  await showBee(driver, "shown");
  touch("more");
  await waitFor(() => existsSync(inFolder("printed")), "output while hidden");
  await showBee(driver, "crasher");
  await waitFor(async () => /printed-while-hidden/.test(await terminalText(driver, "crasher")), "the replay");
  assert.ok(allRuns(await terminalText(driver, "crasher")), await terminalText(driver, "crasher"));
});

test("an OSC 8 link opens through the desktop's handler", async () => {
  const { driver } = app;
  await showBee(driver, "shown");
  await waitFor(async () => /open-this-link/.test(await terminalText(driver, "shown")), "the link");
  const cell = await driver.executeScript(
    `const rows = document.querySelector('.quab-terminal-slot--visible .xterm-rows');
     const row = Array.from(rows.children).find((r) => r.textContent.includes("open-this-link"));
     const { x, y, height } = row.getBoundingClientRect();
     return { x: Math.round(x + height), y: Math.round(y + height / 2) };`,
  );
  // xterm.js finds the link under a moving pointer, then opens it on the click.
  await driver.actions().move({ origin: Origin.VIEWPORT, x: cell.x - 4, y: cell.y }).perform();
  await driver.actions().move({ origin: Origin.VIEWPORT, x: cell.x, y: cell.y }).click().perform();
  const opened = await waitFor(() => lines(path.join(scratch, "opened.jsonl"))[0], "the link to open");
  assert.deepEqual(opened, { uri: "https://example.com/from-osc8" });
});
