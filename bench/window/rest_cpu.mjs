// What the window costs while nothing happens, in the real window (the real program under Xvfb,
// driven through WebKitWebDriver like the end-to-end tests). This engine composites in software
// where there is no GPU, so every continuous paint (an endless animation, a live backdrop blur, a
// timer that re-renders) shows up as CPU time of the web process.
// Rows, each measured over two windows of 30 s after the screen has settled (the first still holds
// the engine's deferred work of showing the view, the second is the page at rest for good), as CPU
// time of the UI process (the program) and of its web process read from /proc, in percent of one
// core:
//  - baseline: the window with no project open (the page's own floor, measured in the same run);
//  - a stopped bee shown (its overlay and logo);
//  - an idle terminal shown (a running bee that prints nothing);
//  - the changes panel open on an idle bee (a git folder with one changed file), and the time from
//    its key (Ctrl+Shift+D) to the first frame painted with the panel, measured in the page;
//  - 100 idle bees (each with its hidden view attached), one of them shown.
// Goal: under 1 % of a core (web + UI) in every row at rest, and the changes panel on screen within
// 200 ms.
// Figures of the build before this work, same machine: stopped overlay 136-165 % (web), changes
// panel 126-166 % and 0.78-1.22 s to appear, 100 idle bees 14.4 % web + 0.9 % UI.
// Run (a display is needed; scripts/e2e shows how the tests get one):
//   cd tests/e2e && DISPLAY=:99 NO_AT_BRIDGE=1 MARPLUNE_BINARY=$PWD/../../build/marplune \
//     dbus-run-session -- node ../../bench/window/rest_cpu.mjs [seconds per row] [bees]
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { inPage, launch, makeProject, showBee, waitFor, workspaceSettings } from "../../tests/e2e/harness.js";
import { cpuTicks, processesOf, threadTicks } from "./program_processes.mjs";

// WebDriver's key codes (selenium's Key.CONTROL and Key.SHIFT), as the tests' own package is
// not reachable from bench/.
const Key = { CONTROL: "\uE009", SHIFT: "\uE008" };

const seconds = Number(process.argv[2] ?? 30);
const manyBees = Number(process.argv[3] ?? 100);
// Long enough for the overlay's one-off drawing (1.2 s delay + 3 s), the terminal's settling
// fits and the shown cursor coming to rest (it blinks for 10 s after the last activity).
const SETTLE_MS = 12_000;
const CLOCK_TICKS = Number(execFileSync("getconf", ["CLK_TCK"]).toString());

async function restingCpu(home) {
  const { ui, web } = processesOf(home);
  const threadsBefore = threadTicks(ui);
  const before = { ui: cpuTicks(ui), web: cpuTicks(web), at: process.hrtime.bigint() };
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const wall = Number(process.hrtime.bigint() - before.at) / 1e9;
  const percent = (pid, start) => ((cpuTicks(pid) - start) / CLOCK_TICKS / wall) * 100;
  const cpu = { ui: percent(ui, before.ui), web: percent(web, before.web) };
  // Threads that ended within the window are missing here; their time is still in the UI figure.
  cpu.threads = [...threadTicks(ui)]
    .map(([name, ticks]) => [name, ((ticks - (threadsBefore.get(name) ?? 0)) / CLOCK_TICKS / wall) * 100])
    .filter(([, share]) => share > 0)
    .sort((a, b) => b[1] - a[1]);
  return cpu;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
const rows = [];
function printWindow(name, when, cpu, extra) {
  const total = cpu.ui + cpu.web;
  const baseline = rows[0]?.total;
  const ratio = baseline > 0 ? `  (${(total / baseline).toFixed(1)}x baseline)` : "";
  console.log(
    `  ${name.padEnd(40)} ${when.padEnd(10)} web ${cpu.web.toFixed(2).padStart(6)} %  UI ${cpu.ui.toFixed(2).padStart(5)} %  ` +
      `total ${total.toFixed(2).padStart(6)} %${ratio}${total < 1 ? "" : "  OVER the 1 % goal"}${extra}`,
  );
  const threads = cpu.threads.map(([thread, share]) => `${thread} ${share.toFixed(2)}`).join(", ");
  console.log(`    UI threads (% of a core): ${threads || "none measurable"}; load ${readFileSync("/proc/loadavg", "utf8").split(" ", 3).join(" ")}`);
  return total;
}
// Two windows one after the other: the first still holds what the engine defers after the view
// was shown (its script heap's collection comes 20 to 50 s later, its compiler's work too); the
// second is the page at rest for good, which the goal and the baseline ratio speak of.
async function measureRow(name, home, extra = "") {
  const first = await restingCpu(home);
  const after = await restingCpu(home);
  const firstFrom = SETTLE_MS / 1000;
  printWindow(name, `${firstFrom}-${firstFrom + seconds} s`, first, extra);
  rows.push({ name, total: printWindow(name, `${firstFrom + seconds}-${firstFrom + 2 * seconds} s`, after, "") });
}

const git = (folder, ...args) => execFileSync("git", ["-C", folder, ...args], { stdio: "ignore" });
const idle = "exec sleep 100000";

console.log(`window CPU at rest, ${seconds} s per row (machine shared with other builds; figures of this run)`);

// Baseline: no project open.
{
  const app = await launch({ settings: workspaceSettings([]) });
  try {
    await settle();
    await measureRow("baseline: no project open", app.home);
  } finally {
    await app.close();
  }
}

// A stopped bee, an idle terminal, the changes panel.
{
  const project = makeProject("Rest", {
    idle: { command: idle, auto_start: true },
    stopped: { command: "echo finished; echo done" },
  });
  git(project.folder, "init", "-q");
  git(project.folder, "-c", "user.name=b", "-c", "user.email=b@b", "commit", "-q", "--allow-empty", "-m", "start");
  writeFileSync(path.join(project.folder, "notes.txt"), "one changed file\n".repeat(50));
  const app = await launch({ settings: workspaceSettings([project.configPath]) });
  const { driver } = app;
  try {
    await showBee(driver, "stopped");
    await waitFor(
      () => driver.executeScript("return !!document.querySelector('.quab-terminal-slot--visible [data-testid=stopped-overlay]')"),
      "the stopped overlay",
    );
    await settle();
    await measureRow("a stopped bee shown", app.home);

    await showBee(driver, "idle");
    await settle();
    await measureRow("an idle terminal shown", app.home);

    // The key's moment and the first frame painted after the panel's box appeared, in page time.
    await inPage(
      driver,
      `async () => {
         const timing = (window.__benchPanel = { key: 0, inDocument: 0, painted: 0 });
         const onKey = (e) => {
           if (e.key.toLowerCase() !== "d") return;
           timing.key = performance.now();
           document.removeEventListener("keydown", onKey, true);
         };
         document.addEventListener("keydown", onKey, true);
         const seen = new MutationObserver(() => {
           if (!document.querySelector(".quab-changes-box")) return;
           seen.disconnect();
           timing.inDocument = performance.now();
           requestAnimationFrame(() => requestAnimationFrame(() => (timing.painted = performance.now())));
         });
         seen.observe(document.body, { childList: true, subtree: true });
       }`,
    );
    await driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys("d").keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
    const panel = await waitFor(
      () => driver.executeScript("const t = window.__benchPanel; return t.painted ? t : null"),
      "the changes panel",
    );
    const shownMs = panel.painted - panel.key;
    await settle();
    await measureRow(
      "the changes panel open on an idle bee",
      app.home,
      `; on screen ${shownMs.toFixed(0)} ms after its key (goal <= 200 ms; in the document after ` +
        `${(panel.inDocument - panel.key).toFixed(0)} ms)`,
    );
  } finally {
    await app.close();
    project.remove();
  }
}

// Many idle bees, one shown.
{
  const bees = {};
  for (let i = 0; i < manyBees; i += 1) bees[`idle-${i}`] = { command: idle, auto_start: true };
  const project = makeProject("Many", bees);
  const app = await launch({ settings: workspaceSettings([project.configPath]) });
  const { driver } = app;
  try {
    await waitFor(
      async () => {
        const reply = await inPage(driver, "() => window.__MARPLUNE__.invoke('list_bees', {})");
        return (reply.value ?? []).filter((bee) => bee.status === "running").length >= manyBees;
      },
      `${manyBees} bees running`,
    );
    await showBee(driver, "idle-0");
    await settle();
    await measureRow(`${manyBees} idle bees, one shown`, app.home);
  } finally {
    await app.close();
    project.remove();
  }
}
