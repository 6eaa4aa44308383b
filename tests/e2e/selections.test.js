// X selections in the real window, with real X pointer events (xdotool): dragging over three rows of
// a terminal puts them into PRIMARY with their line breaks, and a middle click pastes PRIMARY into
// the bee once. The bee keeps every byte it is sent, raw, in a file.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { invoke, launch, makeProject, showBee, terminalText, waitFor, workspaceSettings } from "./harness.js";
import { beeFileText } from "./bee_files.js";

const LINES = ["alpha one", "beta two", "gamma three"];

let app;
let project;
const logText = () => beeFileText(project.folder, "pasted.bin");

before(async () => {
  project = makeProject("Selections", {
    lines: {
      command: `printf '${LINES.join("\\n")}\\n'; stty raw -echo -isig -iexten -ixon; exec cat > pasted.bin`,
      auto_start: true,
    },
  });
  app = await launch({ settings: workspaceSettings([project.configPath]) });
  await waitFor(() => existsSync(path.join(project.folder, "pasted.bin")), 20_000, "the bee");
  await showBee(app.driver, "lines");
  await waitFor(async () => (await terminalText(app.driver, "lines")).includes(LINES[2]), 10_000, "the bee's lines");
});
after(async () => {
  await app?.close();
  project?.remove();
});

const appWindow = () =>
  execFileSync("xdotool", ["search", "--onlyvisible", "--name", "Marplune"]).toString().trim().split("\n")[0];

/** The window-relative pixel at the middle of a cell of the shown terminal (row and column from 0). */
async function cellPoint(row, col) {
  const cell = await app.driver.executeScript(`
    const slot = document.querySelector('.quab-terminal-slot--visible');
    const screen = slot.querySelector('.xterm-screen').getBoundingClientRect();
    const rows = slot.querySelector('.xterm-rows').children.length;
    const probe = Array.from(slot.querySelectorAll('.xterm-char-measure-element')).find((e) => e.textContent.length > 0);
    return { left: screen.left, top: screen.top, width: probe.getBoundingClientRect().width / probe.textContent.length, height: screen.height / rows };`);
  assert.ok(cell.width > 0 && cell.height > 0, "the terminal's cells have a size");
  return [Math.round(cell.left + (col + 0.5) * cell.width), Math.round(cell.top + (row + 0.5) * cell.height)];
}

function pointer(...steps) {
  const window = appWindow();
  execFileSync("xdotool", ["windowfocus", "--sync", window]);
  for (const step of steps) {
    if (step[0] === "move") execFileSync("xdotool", ["mousemove", "--window", window, "--sync", String(step[1]), String(step[2])]);
    else execFileSync("xdotool", step);
  }
}

test("dragging over three rows puts them into PRIMARY with their line breaks", async () => {
  const [x0, y0] = await cellPoint(0, 0);
  const [x1, y1] = await cellPoint(2, LINES[2].length);
  pointer(["move", x0, y0], ["mousedown", "1"], ["move", x0 + 5, y0 + 5], ["move", x1, y1], ["mouseup", "1"]);
  const expected = LINES.join("\n");
  const primary = await waitFor(async () => {
    const reply = await invoke(app.driver, "read_primary_selection", {});
    return reply.value === expected ? reply.value : null;
  }, 10_000, "PRIMARY to hold the three lines").catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify((await invoke(app.driver, "read_primary_selection", {})).value)}`);
  });
  assert.equal(primary, expected);
});

test("a middle click pastes PRIMARY into the bee once", async () => {
  assert.deepEqual(await invoke(app.driver, "write_primary_selection", { text: "from primary\nsecond" }), { value: null });
  const before = logText();
  const [x, y] = await cellPoint(5, 2);
  pointer(["move", x, y], ["click", "2"]);
  const expected = "from primary\rsecond";
  await waitFor(() => logText().length >= before.length + expected.length, 10_000, "the paste in the bee");
  // A second paste (the webview's own) would come right behind the first.
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(JSON.stringify(logText().slice(before.length)), JSON.stringify(expected));
});
