// The terminal pane's own controls in the real window: what Ctrl+C puts on the system clipboard,
// where the keys go after Start, and a bee that crashes at once with automatic restart, which the
// user must be able to stop and whose crash message must stay readable.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Key, Origin } from "selenium-webdriver";
import { invoke, launch, makeProject, showBee as showBeeIn, terminalText, waitFor, workspaceSettings } from "./harness.js";
import { beeFileText } from "./bee_files.js";

let app;
let project;
const fileText = (name) => beeFileText(project.folder, name);
const runs = () => fileText("crasher.log").split("\n").filter(Boolean);

before(async () => {
  project = makeProject("Controls", {
    lines: { command: "echo first-line; echo second-line; exec sleep 600", auto_start: true },
    typist: { command: "exec cat > typed.txt" },
    crasher: {
      command: "echo run >> crasher.log; echo \"boom: run $(wc -l < crasher.log)\"; exit 3",
      auto_start: true,
      auto_restart: true,
    },
  });
  app = await launch({ settings: workspaceSettings([project.configPath]) });
});
after(async () => {
  await app?.close();
  project?.remove();
});

const showBee = (name) => showBeeIn(app.driver, name);
const shownPane = (css) => app.driver.findElement({ css: `.quab-terminal-slot--visible ${css}` });
const statusWord = () =>
  app.driver.executeScript(
    "return document.querySelector('.quab-terminal-slot--visible .quab-status-word')?.textContent ?? ''",
  );

// The page handed the right text to the clipboard, then the webview's own copy replaced it with
// one whose line break had become a blank.
test("Ctrl+C on a two-line selection puts both lines on the clipboard, line break kept", async () => {
  const { driver } = app;
  await showBee("lines");
  await waitFor(async () => /second-line/.test(await terminalText(driver, "lines")), "the bee's lines");
  const [first, second] = await driver.executeScript(
    `return Array.from(document.querySelectorAll(".quab-terminal-slot--visible .xterm-rows > div"), (row) => {
       const { x, y, height } = row.getBoundingClientRect();
       return { x, y, height };
     }).slice(0, 2)`,
  );
  const cell = first.height;
  await driver
    .actions()
    .move({ origin: Origin.VIEWPORT, x: Math.round(first.x + 1), y: Math.round(first.y + cell / 2) })
    .press()
    .move({ origin: Origin.VIEWPORT, x: Math.round(second.x + cell * 8), y: Math.round(second.y + cell / 2) })
    .release()
    .keyDown(Key.CONTROL)
    .sendKeys("c")
    .keyUp(Key.CONTROL)
    .perform();
  const copied = await waitFor(async () => {
    const reply = await invoke(driver, "read_clipboard_text", {});
    return typeof reply.value === "string" && reply.value.includes("second") ? reply.value : null;
  }, "the copied text");
  assert.match(copied, /^first-line\r?\nsecond/);
});

test("after Start the first keys reach the bee", async () => {
  const { driver } = app;
  await showBee("typist");
  await (await shownPane('[data-testid="stopped-overlay"] button')).click();
  await waitFor(async () => (await statusWord()) === "Running", "the bee to run");
  // The bee's terminal is in canonical mode: cat reads the line once Enter ends it.
  await driver.actions().sendKeys("typed-after-start", Key.ENTER).perform();
  await waitFor(() => fileText("typed.txt").includes("typed-after-start"), "the typed keys");
});

test("a crash-looping bee stopped while crashed stays stopped, its last output still readable", async () => {
  const { driver } = app;
  await showBee("crasher");
  await waitFor(() => runs().length >= 2, "an automatic restart");
  // The first run's message outlives the restart that followed it.
  await waitFor(async () => /boom: run 1/.test(await terminalText(driver, "crasher")), "the first run's output");
  // The restart line comes first on the next run's channel, which may deliver after that run began.
  await waitFor(async () => /restarted automatically/.test(await terminalText(driver, "crasher")), "the restart line");

  await waitFor(async () => (await statusWord()) === "Crashed", "a crash");
  await (await shownPane('.quab-status-bar button[title="Stop"]')).click();
  await waitFor(async () => (await statusWord()) === "Stopped", "the stop");
  const stoppedAt = runs().length;
  const crashText = await terminalText(driver, "crasher");
  assert.match(crashText, new RegExp(`boom: run ${stoppedAt}`));

  // The core restarts a crashed bee 2 s after the crash; twice that passes with no new run.
  const deadline = Date.now() + 4000;
  await waitFor(() => Date.now() > deadline, "twice the restart delay");
  assert.equal(runs().length, stoppedAt);
  assert.equal(await statusWord(), "Stopped");
  const reply = await invoke(driver, "get_bee_status", { beeId: await crasherId() });
  assert.notEqual(reply.value?.status, "running");
});

const crasherId = () =>
  app.driver.executeScript("return document.querySelector('.quab-bee-row[data-bee-id$=\"/crasher\"]').dataset.beeId");
