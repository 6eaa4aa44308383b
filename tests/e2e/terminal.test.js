// A project's bees in the real terminal pane: the project comes from a quab.yml named in the
// settings file, its bees start by themselves, and what they read and print is checked through
// files they write and the terminal's own rows.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Key } from "selenium-webdriver";
import { invoke, launch, makeProject, showBee as showBeeIn, terminalText, waitFor, waitForPage, workspaceSettings } from "./harness.js";
import { beeFileText } from "./bee_files.js";

let app;
let project;
const fileText = (name) => beeFileText(project.folder, name);

before(async () => {
  project = makeProject("Pane", {
    // Asks for the background colour, then keeps every byte it is sent, raw.
    echo: {
      command: "echo hello-from-bee; stty raw -echo; printf '\\033]11;?\\007'; exec cat > input.bin",
      auto_start: true,
    },
    // One line written once, then a counter rewritten in place, so the screen holds both.
    ticker: {
      command: "echo ticker-start; i=0; while :; do printf '\\rtick-%d ' $i; i=$((i+1)); sleep 0.2; done",
      auto_start: true,
    },
    size: {
      command: "while :; do printf '\\rsize=%s ' \"$(stty size)\"; sleep 0.2; done",
      auto_start: true,
    },
    crasher: { command: "date +%s.%N >> crasher.log; sleep 0.3; exit 3", auto_start: true, auto_restart: true },
  });
  app = await launch({ settings: workspaceSettings([project.configPath]) });
});
after(async () => {
  await app?.close();
  project?.remove();
});

const showBee = (name) => showBeeIn(app.driver, name);

test("the project's bee starts by itself and its output shows in the terminal", async () => {
  await showBee("echo");
  await waitFor(async () => /hello-from-bee/.test(await terminalText(app.driver, "echo")), 15_000, "the bee's output");
});

test("typing reaches the bee, and Shift+Enter sends ESC [13;2u instead of a carriage return", async () => {
  const { driver } = app;
  await showBee("echo");
  await driver.findElement({ css: '.quab-terminal-slot--visible .quab-terminal-container' }).click();
  await driver.actions().sendKeys("ab").keyDown(Key.SHIFT).sendKeys(Key.ENTER).keyUp(Key.SHIFT).sendKeys("c").perform();
  await waitFor(() => fileText("input.bin").endsWith("ab\x1b[13;2uc"), 10_000, "the typed bytes");
  assert.doesNotMatch(fileText("input.bin"), /\r/);
});

// A resting terminal's text field is read-only, so that the engine's caret in it stops blinking;
// the first key after the rest must still reach the bee, and so must the ones after it.
test("keys typed into a terminal at rest reach the bee", async () => {
  const { driver } = app;
  await showBee("echo");
  await driver.findElement({ css: ".quab-terminal-slot--visible .quab-terminal-container" }).click();
  const atRest = () =>
    driver.executeScript(
      "return !!document.querySelector('.quab-terminal-slot--visible .quab-cursor-resting .xterm-helper-textarea:read-only:focus')",
    );
  await waitFor(atRest, 60_000, "the terminal to rest with the focus");
  await driver.actions().sendKeys("q").perform();
  await waitFor(() => fileText("input.bin").endsWith("q"), 10_000, "the first key after the rest");
  await driver.actions().sendKeys("rs", Key.ENTER).perform();
  await waitFor(() => fileText("input.bin").endsWith("qrs\r"), 10_000, "the keys after it");
});

// xterm.js answers some colour queries itself while the page answers them too; the bee must see
// one reply, not two.
test("an OSC 11 colour query gets exactly one reply", async () => {
  await waitFor(() => fileText("input.bin").includes("\x1b]11;"), 10_000, "the colour reply");
  // Give a second reply time to arrive before counting.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const replies = fileText("input.bin").match(/\x1b\]11;rgb:[0-9a-f]{4}\/[0-9a-f]{4}\/[0-9a-f]{4}(\x07|\x1b\\)/g);
  assert.equal(replies?.length, 1, JSON.stringify(fileText("input.bin")));
});

test("a window resize reaches the bee's stty size", async () => {
  const { driver } = app;
  await showBee("size");
  const sizeShown = async () => {
    const match = /size=(\d+) (\d+)/.exec(await terminalText(driver, "size"));
    return match ? { rows: Number(match[1]), cols: Number(match[2]) } : null;
  };
  const before = await waitFor(sizeShown, 15_000, "the first stty size");
  const rect = await driver.manage().window().getRect();
  await driver.manage().window().setRect({ width: rect.width + 200, height: rect.height + 160 });
  // The window may reach its new size in more than one step, each refitting the grid; the pty's
  // size ends as the grid the page shows.
  const shownRows = () =>
    driver.executeScript(
      `return document.querySelector('.quab-terminal-view[data-bee-id$="/size"] .xterm-rows').childElementCount`,
    );
  let last = null;
  await waitFor(
    async () => {
      const now = await sizeShown();
      last = { stty: now, shownRows: await shownRows() };
      return now && now.rows > before.rows && now.cols > before.cols && now.rows === last.shownRows;
    },
    10_000,
    "a larger stty size that is the grid shown",
  ).catch((error) => {
    throw new Error(`${error.message}; last seen ${JSON.stringify(last)}`);
  });
});

// Runs before the reload: the new page starts a crashed auto_start bee at once, which is no restart.
test("a crashing bee with auto_restart comes back after about two seconds", async () => {
  const starts = () => fileText("crasher.log").split("\n").filter(Boolean).map(Number);
  await waitFor(() => starts().length >= 3, 20_000, "two restarts");
  const seen = starts();
  const [a, b, c] = seen;
  for (const gap of [b - a, c - b]) {
    // 0.3 s of running plus the restart delay.
    assert.ok(gap >= 2 && gap < 6, `restart gap ${gap.toFixed(3)} s; starts at ${JSON.stringify(seen)}`);
  }
});

test("a reload replays the bee's buffer and streams on", async () => {
  const { driver } = app;
  await showBee("ticker");
  const tick = async () => Number(/tick-(\d+)/.exec(await terminalText(driver, "ticker"))?.[1] ?? -1);
  await waitFor(async () => (await tick()) >= 2, 15_000, "ticks before the reload");
  await driver.navigate().refresh();
  await waitForPage(driver);
  await showBee("ticker");
  // The first line was printed once, long before this page existed: only the replay can show it.
  await waitFor(async () => /ticker-start/.test(await terminalText(driver, "ticker")), 15_000, "the replayed buffer");
  const first = await waitFor(async () => ((await tick()) >= 0 ? tick() : null), 5000, "a tick after the reload");
  await waitFor(async () => (await tick()) >= first + 3, 10_000, "the stream after the replay");
});

test("a terminal whose shell fails is not restarted", async () => {
  const { driver } = app;
  await showBee("echo");
  // The shown terminal has the keyboard: the page's key there takes Shift.
  await driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys("t").keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
  await showBee("terminal-1");
  const beeId = await driver.executeScript(
    `return document.querySelector('.quab-bee-row[data-bee-id$="/terminal-1"]').dataset.beeId`,
  );
  await waitFor(async () => (await invoke(driver, "get_bee_status", { beeId })).value?.status === "running", 10_000,
    "the shell to start");
  await driver.findElement({ css: ".quab-terminal-slot--visible .quab-terminal-container" }).click();
  await driver.actions().sendKeys("echo $$ >> shell.log; exit 3", Key.ENTER).perform();
  await waitFor(async () => (await invoke(driver, "get_bee_status", { beeId })).value?.status === "crashed", 10_000,
    "the shell to end");
  // Well past the restart delay a command bee would get.
  await new Promise((resolve) => setTimeout(resolve, 4000));
  assert.equal((await invoke(driver, "get_bee_status", { beeId })).value?.status, "crashed");
  assert.equal(fileText("shell.log").trim().split("\n").length, 1);
});
