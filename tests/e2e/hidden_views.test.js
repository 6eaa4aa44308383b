// Bees nobody sees do no periodic work: a bee not shown yet has no view, and its connection is
// sent only the requests its program waits to have answered and answers them; its view, made
// when it is shown, shows exactly the newest output; a hidden status bar asks git nothing. Two projects, each in a
// git repository of its own: "Front" holds the bee that is shown, "Back" those that stay hidden.
// The program finds a `git` on its PATH that logs each branch question with its folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { inPage, launch, makeProject, queenMcpStatus, showBee, terminalText, waitFor, workspaceSettings } from "./harness.js";

const FLOOD_LINES = 400_000;

let app;
let front;
let back;
let gitLog;
let wrapperFolder;

function gitInit(folder) {
  execFileSync("git", ["init", "-q", "-b", "main", folder]);
}

before(async () => {
  front = makeProject("Front", { shown: { command: "echo shown-ready; exec sleep 600", auto_start: true } });
  back = makeProject("Back", {
    // Prints once a file appears, then asks for the background colour, the device attributes
    // and the cursor position, and records what comes back.
    printer: {
      command:
        "stty raw -echo; while [ ! -e go ]; do sleep 0.1; done; printf 'printed-while-hidden\\r\\n\\033]11;?\\007\\033[c\\033[6n'; exec cat > reply.bin",
      auto_start: true,
    },
    // Floods once a file appears, then waits: far more than the buffer keeps.
    flooder: { command: `while [ ! -e flood ]; do sleep 0.1; done; seq 1 ${FLOOD_LINES}; exec sleep 600`, auto_start: true },
    quiet: { command: "exec sleep 600", auto_start: true },
  });
  gitInit(front.folder);
  gitInit(back.folder);
  wrapperFolder = mkdtempSync(path.join(tmpdir(), "marplune-e2e-git-"));
  gitLog = path.join(wrapperFolder, "asks.log");
  const realGit = execFileSync("sh", ["-c", "command -v git"], { encoding: "utf8" }).trim();
  writeFileSync(
    path.join(wrapperFolder, "git"),
    `#!/bin/sh\ncase "$*" in *"--abbrev-ref HEAD"*) echo "$PWD" >> '${gitLog}';; esac\nexec '${realGit}' "$@"\n`,
  );
  chmodSync(path.join(wrapperFolder, "git"), 0o755);
  app = await launch({
    settings: workspaceSettings([front.configPath, back.configPath]),
    env: { PATH: `${wrapperFolder}:${process.env.PATH}` },
  });
});
after(async () => {
  await app?.close();
  front?.remove();
  back?.remove();
  if (wrapperFolder) rmSync(wrapperFolder, { recursive: true, force: true });
});

const branchAsks = (folder) =>
  existsSync(gitLog) ? readFileSync(gitLog, "utf8").split("\n").filter((line) => line === folder).length : 0;

const viewOf = (name) => `document.querySelector('.quab-terminal-view[data-bee-id$="/${name}"]')`;
const rowOf = (name) => `document.querySelector('.quab-bee-row[data-bee-id$="/${name}"]')`;
// A bee that starts by itself is spawned on its connection's channel: once its row says it runs,
// what it asks reaches the page. Resolves to the bee's id.
const runs = (driver, name) =>
  waitFor(
    () =>
      driver.executeScript(
        `const row = ${rowOf(name)}; return row?.querySelector('[data-status="running"]') ? row.dataset.beeId : null`,
      ),
    `${name} running`,
  );

test("a hidden bee answers what its program waits for, has no view, and shows it all once shown", async () => {
  const { driver } = app;
  await showBee(driver, "shown");
  await runs(driver, "printer");
  writeFileSync(path.join(back.folder, "go"), "");
  const reply = path.join(back.folder, "reply.bin");
  // The colour as the page's palette has it, the device attributes as xterm.js gives them, and the
  // cursor where the printed line left it: row 2, column 1.
  const answered = () => (existsSync(reply) ? readFileSync(reply, "latin1") : "");
  await waitFor(() => answered().includes("R"), `the three answers, got ${JSON.stringify(answered())}`);
  assert.match(answered(), /^\x1b\]11;rgb:[0-9a-f/]+\x1b\\/);
  assert.ok(answered().includes("\x1b[?1;2c"), JSON.stringify(answered()));
  assert.ok(answered().endsWith("\x1b[2;1R"), JSON.stringify(answered()));
  await inPage(driver, "() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
  assert.equal(await driver.executeScript(`return ${viewOf("printer")} === null`), true);
  assert.doesNotMatch(await terminalText(driver, "printer"), /printed-while-hidden/);

  await showBee(driver, "printer");
  await waitFor(async () => /printed-while-hidden/.test(await terminalText(driver, "printer")), "the kept output");
});

test("a hidden bee first shown after a long flood shows exactly the newest output", async () => {
  const { driver } = app;
  await showBee(driver, "shown");
  const beeId = await runs(driver, "flooder");
  writeFileSync(path.join(back.folder, "flood"), "");
  const { port } = await queenMcpStatus(driver);
  const readOutput = async () => {
    const reply = await fetch(`http://127.0.0.1:${port}/mcp`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: "read_output", arguments: { bee_id: beeId } } }),
    });
    return JSON.parse((await reply.json()).result.content[0].text).output;
  };
  await waitFor(async () => (await readOutput()).includes(`${FLOOD_LINES}\r\n`), "the whole flood in the buffer");
  const newest = (await readOutput()).split("\r\n");
  await showBee(driver, "flooder");
  await waitFor(async () => (await terminalText(driver, "flooder")).includes(String(FLOOD_LINES)), "the last line shown");
  // The screen holds the buffer's last lines, then the empty line the cursor sits on.
  const screen = (await terminalText(driver, "flooder")).split("\n").map((line) => line.trimEnd());
  const lastPrinted = screen.findLastIndex((line) => line !== "");
  assert.deepEqual(screen.slice(0, lastPrinted + 1), newest.slice(-(lastPrinted + 2), -1));
});

test("only the shown view's status bar polls git; a hidden one asks once it is shown", async () => {
  const { driver } = app;
  await showBee(driver, "shown");
  const shownBefore = branchAsks(front.folder);
  const hiddenBefore = branchAsks(back.folder);
  // Two more polls of the shown bar span a whole poll period, in which every bar that polls asks.
  await waitFor(() => branchAsks(front.folder) >= shownBefore + 2, "two polls of the shown bar");
  assert.equal(branchAsks(back.folder), hiddenBefore);

  await showBee(driver, "quiet");
  await waitFor(() => branchAsks(back.folder) > hiddenBefore, "the newly shown bar's question");
});
