// What many bees cost the window, in the real window (the real program under Xvfb, driven through
// WebKitWebDriver like the end-to-end tests), beside one tmux server given the same windows.
// The queen spawns `exec sleep 3600` bees over MCP (8 clients at once) while one bee of a project
// is shown; at each level (1, 100, 500, 1000 bees by default):
//  - while the spawns go on: the p50/p99 of a trivial page round trip (a WebDriver script call)
//    and of a sidebar click until the clicked bee's terminal is on screen (measured in the page,
//    click to the first frame painted with it; the clicks alternate between two bees, so the
//    memory figures hold two widgets at every level);
//  - after the last spawn: the time until the window rests (the first 2 s in which the UI and
//    web processes together use under 1 % of a core), their CPU over the next window at rest,
//    the UI and web RSS, and the same round trip and click figures;
//  - tmux: the RSS and CPU of one server holding as many windows (`new-window 'exec sleep 3600'`),
//    its CPU measured in the same window as the program's.
// Goals at 1000 bees: round trip p99 under 200 ms throughout the spawns, at rest within 10 s of
// the last spawn at under 1 % of a core, a click shows its bee within 100 ms, and the web process
// grows by under 0.1 MiB per bee.
// Run (a display is needed; scripts/e2e shows how the tests get one):
//   cd tests/e2e && DISPLAY=:99 NO_AT_BRIDGE=1 MARPLUNE_BINARY=$PWD/../../build/marplune \
//     dbus-run-session -- node ../../bench/window/many_bees.mjs [seconds at rest] [levels, e.g. 1,100,500,1000]
// MANY_BEES_SHOTS=<folder> also saves a screenshot of the window at each level there.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { inPage, launch, makeProject, queenMcpStatus, showBee, waitFor, workspaceSettings } from "../../tests/e2e/harness.js";
import { cpuTicks, processesOf, threadTicks } from "./program_processes.mjs";

const restSeconds = Number(process.argv[2] ?? 30);
const levels = (process.argv[3] ?? "1,100,500,1000").split(",").map(Number);
const CLIENTS = 8;
// The longest the bench waits for the window to rest after the last spawn.
const REST_LIMIT_S = 120;
const CLOCK_TICKS = Number(execFileSync("getconf", ["CLK_TCK"]).toString());
const MIB = 1024 * 1024;

// ---- processes ----

const rssMiB = (pid) => Number(/^VmRSS:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ", 3).join(" ");

/** CPU of each pid over `seconds`, in percent of one core. */
async function cpuOver(pids, seconds) {
  const before = pids.map(cpuTicks);
  const start = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  return pids.map((pid, i) => ((cpuTicks(pid) - before[i]) / CLOCK_TICKS / wall) * 100);
}

/** Seconds from now until 2 s pass in which the pids together use under 1 % of a core. */
async function secondsUntilRest(pids) {
  const start = Date.now();
  while ((Date.now() - start) / 1000 < REST_LIMIT_S) {
    const shares = await cpuOver(pids, 2);
    if (shares.reduce((a, b) => a + b, 0) < 1) return (Date.now() - start) / 1000 - 2;
  }
  return Infinity;
}

// ---- the page ----

const percentile = (values, p) => {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const figures = (values) =>
  values.length === 0 ? "none" : `p50 ${percentile(values, 50).toFixed(0)} ms  p99 ${percentile(values, 99).toFixed(0)} ms  max ${Math.max(...values).toFixed(0)} ms (${values.length})`;

async function roundTrip(driver) {
  const start = performance.now();
  await driver.executeScript("return 1");
  return performance.now() - start;
}

// Clicks the sidebar row of the bee not shown among two (the project's own bee and the queen's
// first, both near the top), so the clicks make two widgets whatever their count, and measures in
// the page until the first frame painted with its terminal.
const CLICK = `async () => {
  const rows = [...document.querySelectorAll(".quab-bee-row")].slice(0, 2);
  const row = rows.find((candidate) => !candidate.classList.contains("quab-bee-row--active"));
  if (rows.length < 2 || !row) return -1;
  const id = row.dataset.beeId;
  const shown = () => !!document.querySelector('.quab-terminal-slot--visible .quab-terminal-view[data-bee-id="' + CSS.escape(id) + '"]');
  const start = performance.now();
  row.click();
  await new Promise((resolve) => {
    const check = () => (shown() ? requestAnimationFrame(resolve) : requestAnimationFrame(check));
    check();
  });
  return performance.now() - start;
}`;

async function clickTime(driver) {
  const reply = await inPage(driver, CLICK);
  if (reply.error) throw new Error(reply.error);
  return reply.value;
}

/** Round trips and clicks, one after the other, until `stop()` says so. */
async function probe(driver, stop) {
  const trips = [];
  const clicks = [];
  let turn = 0;
  while (!stop()) {
    trips.push(await roundTrip(driver));
    if (turn % 4 === 0) {
      const ms = await clickTime(driver);
      if (ms >= 0) clicks.push(ms);
    }
    turn += 1;
    await sleep(50);
  }
  return { trips, clicks };
}

// ---- MCP and tmux ----

async function mcpTool(port, name, args) {
  const reply = await fetch(`http://127.0.0.1:${port}/mcp`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name, arguments: args } }),
  });
  const body = await reply.json();
  if (body.error || body.result?.isError) throw new Error(`${name}: ${JSON.stringify(body)}`);
  return body.result;
}

async function spawnBees(port, from, to, folder) {
  let next = from;
  const client = async () => {
    while (next < to) {
      const n = next++;
      await mcpTool(port, "spawn_bee", { name: `sleeper-${n}`, command: "exec sleep 3600", working_dir: folder });
    }
  };
  await Promise.all(Array.from({ length: CLIENTS }, client));
}

const tmuxSocket = `many-bees-${process.pid}`;
const tmux = (...args) => execFileSync("tmux", ["-L", tmuxSocket, ...args], { stdio: ["ignore", "pipe", "ignore"] }).toString();

// ---- the run ----

console.log(`many bees, ${restSeconds} s at rest per level, levels ${levels.join(", ")}; load ${load()}`);
const folder = mkdtempSync(path.join(tmpdir(), "many-bees-work-"));
const project = makeProject("Shown", { shown: { command: "exec sleep 100000", auto_start: true } });
const app = await launch({ settings: workspaceSettings([project.configPath]) });
const { driver } = app;
await driver.manage().setTimeouts({ script: 900_000 });
tmux("new-session", "-d", "-x", "200", "-y", "50", "exec sleep 3600");
const tmuxPid = tmux("display-message", "-p", "#{pid}").trim();
try {
  await showBee(driver, "shown");
  const { port } = await queenMcpStatus(driver);
  const { ui, web } = processesOf(app.home);
  await sleep(12_000);
  const startRss = { ui: rssMiB(ui), web: rssMiB(web), tmux: rssMiB(tmuxPid) };
  console.log(`start: UI ${startRss.ui.toFixed(0)} MiB, web ${startRss.web.toFixed(0)} MiB, tmux ${startRss.tmux.toFixed(1)} MiB`);
  let spawned = 0;
  let windows = 1;
  for (const level of levels) {
    let spawning = true;
    const spawnStart = Date.now();
    const during = probe(driver, () => !spawning);
    await spawnBees(port, spawned, level, folder);
    const spawnSeconds = (Date.now() - spawnStart) / 1000;
    spawning = false;
    const duringFigures = await during;
    spawned = level;
    const rest = await secondsUntilRest([ui, web]);
    const tmuxStart = Date.now();
    // Fifty windows a call: one tmux client per window spends most of its time starting.
    while (windows < level) {
      const count = Math.min(50, level - windows);
      const args = Array.from({ length: count }, () => ["new-window", "-d", "exec sleep 3600"]);
      tmux(...args.flatMap((one, i) => (i === 0 ? one : [";", ...one])));
      windows += count;
    }
    const tmuxSeconds = (Date.now() - tmuxStart) / 1000;
    const threadsBefore = threadTicks(ui, { numbered: true });
    const [uiCpu, webCpu, tmuxCpu] = await cpuOver([ui, web, tmuxPid], restSeconds);
    const uiThreads = [...threadTicks(ui, { numbered: true })]
      .map(([name, ticks]) => [name, ((ticks - (threadsBefore.get(name) ?? 0)) / CLOCK_TICKS / restSeconds) * 100])
      .filter(([, share]) => share >= 0.05)
      .sort((a, b) => b[1] - a[1])
      .map(([name, share]) => `${name} ${share.toFixed(2)}`)
      .join(", ");
    let resting = true;
    const afterProbe = probe(driver, () => !resting);
    await sleep(10_000);
    resting = false;
    const after = await afterProbe;
    const rss = { ui: rssMiB(ui), web: rssMiB(web), tmux: rssMiB(tmuxPid) };
    const rows = await driver.executeScript("return document.querySelectorAll('.quab-bee-row').length");
    const tabs = await driver.executeScript("return document.querySelectorAll('[role=tab]').length");
    if (process.env.MANY_BEES_SHOTS) {
      writeFileSync(path.join(process.env.MANY_BEES_SHOTS, `many-bees-${level}.png`), await driver.takeScreenshot(), "base64");
    }
    const perBee = level > 1 ? ` (web +${((rss.web - startRss.web) / level).toFixed(3)} MiB/bee, UI +${((rss.ui - startRss.ui) / level).toFixed(3)} MiB/bee)` : "";
    console.log(`\n${level} bees (spawned in ${spawnSeconds.toFixed(1)} s; tmux windows in ${tmuxSeconds.toFixed(1)} s; ${rows} rows and ${tabs} tabs in the document); load ${load()}`);
    console.log(`  during the spawns: round trip ${figures(duringFigures.trips)}; click ${figures(duringFigures.clicks)}`);
    console.log(`  rests ${Number.isFinite(rest) ? `${rest.toFixed(0)} s` : `not within ${REST_LIMIT_S} s`} after the last spawn; then over ${restSeconds} s: web ${webCpu.toFixed(2)} %, UI ${uiCpu.toFixed(2)} %, tmux ${tmuxCpu.toFixed(2)} % of a core`);
    console.log(`    UI threads at rest (% of a core): ${uiThreads || "none measurable"}`);
    console.log(`  after: round trip ${figures(after.trips)}; click ${figures(after.clicks)}`);
    console.log(`  RSS: UI ${rss.ui.toFixed(0)} MiB, web ${rss.web.toFixed(0)} MiB, together ${(rss.ui + rss.web).toFixed(0)} MiB${perBee}; tmux ${rss.tmux.toFixed(1)} MiB`);
  }
} finally {
  try {
    tmux("kill-server");
  } catch {
    // already gone
  }
  await app.close();
  project.remove();
  rmSync(folder, { recursive: true, force: true });
}
