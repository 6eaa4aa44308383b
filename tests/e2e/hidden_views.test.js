// Views nobody sees do no periodic work: a hidden terminal view takes its bee's output in, and
// answers its queries, holding no widget in the page until it is shown; a hidden status bar asks
// git nothing. Two projects, each in a git repository of its own: "Front" holds the bee that is
// shown, "Back" two that stay hidden.
// The program finds a `git` on its PATH that logs each branch question with its folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { inPage, launch, makeProject, showBee, terminalText, waitFor, workspaceSettings } from "./harness.js";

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
    // Prints once a file appears, then asks for the background colour: the reply it records
    // proves the page's widget has parsed everything printed before it.
    printer: {
      command:
        "stty raw -echo; while [ ! -e go ]; do sleep 0.1; done; printf 'printed-while-hidden\\r\\n\\033]11;?\\007'; exec cat > reply.bin",
      auto_start: true,
    },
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

test("a hidden view draws nothing of what its bee prints, and shows all of it once shown", async () => {
  const { driver } = app;
  await showBee(driver, "shown");
  await waitFor(() => driver.executeScript(`return !!${viewOf("printer")}`), 15_000, "the hidden view");
  writeFileSync(path.join(back.folder, "go"), "");
  const reply = path.join(back.folder, "reply.bin");
  await waitFor(() => existsSync(reply) && readFileSync(reply, "latin1").includes("\x1b]11;"), 15_000, "the colour reply");
  // The widget has parsed the line (the reply came after it), yet two frames later the view still
  // holds no widget DOM at all.
  await inPage(driver, "() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
  assert.equal(await driver.executeScript(`return ${viewOf("printer")}.querySelector(".xterm") === null`), true);
  assert.doesNotMatch(await terminalText(driver, "printer"), /printed-while-hidden/);

  await showBee(driver, "printer");
  await waitFor(async () => /printed-while-hidden/.test(await terminalText(driver, "printer")), 5000, "the kept output");
});

test("only the shown view's status bar polls git; a hidden one asks once it is shown", async () => {
  const { driver } = app;
  await showBee(driver, "shown");
  const shownBefore = branchAsks(front.folder);
  const hiddenBefore = branchAsks(back.folder);
  // Two more polls of the shown bar span a whole poll period, in which every bar that polls asks.
  await waitFor(() => branchAsks(front.folder) >= shownBefore + 2, 30_000, "two polls of the shown bar");
  assert.equal(branchAsks(back.folder), hiddenBefore);

  await showBee(driver, "quiet");
  await waitFor(() => branchAsks(back.folder) > hiddenBefore, 5000, "the newly shown bar's question");
});
