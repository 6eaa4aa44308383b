// What a flooding bee costs the shown terminal, in the real window (the real program under Xvfb,
// driven through WebKitWebDriver like the end-to-end tests), against baselines measured in the
// same run:
//  - on-screen throughput: `cat` of a 64 MiB file of coloured listing text in the shown terminal,
//    from the bee's start until xterm.js has parsed every byte (the core's count of unacknowledged
//    bytes back at 0), against a bare pseudo-terminal read loop (Python's pty and os.read of 4096
//    bytes, run before and after the window; the mean of the two).
//  - the same against the engine itself: the same xterm.js build, grid and font in a plain
//    WebKitGTK 4.1 view outside the program (plain_webkit_flow.py), fed the same 64 MiB from
//    memory with the same write callback and flow window, run in turn with the program's run
//    (A B A B, medians of the runs, 3 unless given): MB/s, animation frames and web-process CPU
//    seconds, each as program / reference. Goals: rate >= 0.9, frames per MB and CPU per MB
//    <= 1.2. The WebGL renderer is measured in the reference view when its add-on is given.
//  - memory: `yes` of a 70-character line shown for 60 s; the web process's resident memory after
//    10 s and after 60 s, and its spread, sampled every 2 s. Goal: flat, under 400 MiB.
//  - many bees: ten bees `cat` 16 MiB each at once, one of them shown; aggregate MB/s of their
//    output taken in (from the go until every `cat` has ended: nine of the ten views are hidden and
//    get requests only, so their bytes never reach page JavaScript), against one shown bee alone
//    doing the same in the same run, and the p99 of `list_bees` round trips issued from the page
//    every 10 ms meanwhile. Goal: ratio >= 1, p99 <= 20 ms.
// Run (a display is needed; scripts/e2e shows how the tests get one):
//   cd tests/e2e && DISPLAY=:99 NO_AT_BRIDGE=1 MARPLUNE_BINARY=$PWD/../../build/marplune \
//     dbus-run-session -- node ../../bench/terminal/terminal_flow.mjs [flood MiB] [yes s] [MiB per bee] \
//     [runs] [path of addon-webgl.js]
// Each figure is printed as soon as it is measured.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, openSync, closeSync, readFileSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { inPage, launch, makeProject, showBee, waitFor, workspaceSettings } from "../../tests/e2e/harness.js";
import { webProcess } from "./web_process.mjs";

const MiB = 1 << 20;
const floodMiB = Number(process.argv[2] ?? 64);
const yesSeconds = Number(process.argv[3] ?? 60);
const MANY = 10;
const manyMiB = Number(process.argv[4] ?? 16);
const runs = Number(process.argv[5] ?? 3);
const webglAddon = process.argv[6] ?? "";
const here = path.dirname(fileURLToPath(import.meta.url));
const xtermDir = path.resolve(here, "../../frontend/node_modules/@xterm/xterm");
// The core's hand-over and window (desktop/channel_hub.hpp, desktop/flow_window.hpp), which the
// reference feeds with.
const MESSAGE_BYTES = 64 << 10;
const HIGH_WATERMARK = 1 << 20;
const LOW_WATERMARK = 768 << 10;

function listingFile(file, bytes) {
  const lines = [];
  let size = 0;
  for (let line = 0; size < bytes; line += 1) {
    const text = `\x1b[01;34mdrwxr-xr-x\x1b[0m  2 user user  4096 Dec 16 09:00 \x1b[01;32mentry-${line}\x1b[0m\n`;
    lines.push(text);
    size += text.length;
  }
  writeFileSync(file, lines.join(""));
  return size;
}

// The plainest reader there is: a pseudo-terminal running `cat`, read until end of output.
function barePtyMbPerS(file) {
  const script = `
import os, pty, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execlp("cat", "cat", sys.argv[1])
total, start = 0, time.monotonic()
while True:
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    total += len(chunk)
elapsed = time.monotonic() - start
os.waitpid(pid, 0)
print(total / elapsed / 1e6)
`;
  return Number(execFileSync("python3", ["-c", script, file]).toString());
}

// Resident memory (MiB) of the program's web process.
function webProcessRssMiB(home) {
  const pid = webProcess(home);
  if (pid === null) return NaN;
  return parseInt(/^VmRSS:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1], 10) / 1024;
}
// CPU seconds (user and system) the program's web process has used so far.
function webProcessCpuSeconds(home) {
  const fields = readFileSync(`/proc/${webProcess(home)}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

// One run of the reference view: { mbps, frames, cpu, renderer }.
function referenceRun(cols, rows, addon) {
  const output = execFileSync(
    "/usr/bin/python3",
    [path.join(here, "plain_webkit_flow.py"), xtermDir, String(floodMiB), String(cols), String(rows),
      String(MESSAGE_BYTES), String(HIGH_WATERMARK), String(LOW_WATERMARK), ...(addon ? [addon] : [])],
    { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] },
  );
  return JSON.parse(output.trim().split("\n").at(-1));
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// A bee that waits until its go file is written; writing it starts the producer at a known moment.
const waiting = (go, command) => `mkfifo ${go} 2>/dev/null; read _ < ${go}; ${command}; exec sleep 600`;
function go(folder, name) {
  const fd = openSync(path.join(folder, name), "w");
  writeSync(fd, "go\n");
  closeSync(fd);
}

const scratch = mkdtempSync(path.join(tmpdir(), "marplune-bench-terminal-"));
const floodFile = path.join(scratch, "flood.txt");
const floodBytes = listingFile(floodFile, floodMiB * MiB);
const manyFile = path.join(scratch, "many.txt");
const manyBytes = listingFile(manyFile, manyMiB * MiB);
const yesLine = "y".repeat(70);

const bees = {
  // Floods once per go, telling its grid first.
  flood: {
    command: `mkfifo flood.go 2>/dev/null; while read _ < flood.go; do stty size > size.txt; cat ${floodFile}; done`,
    auto_start: true,
  },
  yes: { command: waiting("yes.go", `exec yes ${yesLine}`), auto_start: true },
  single: { command: waiting("single.go", `cat ${manyFile}; : > done-single`), auto_start: true },
};
const manyNames = Array.from({ length: MANY }, (_, i) => `many-${i}`);
for (const name of manyNames) bees[name] = { command: waiting("many.go", `cat ${manyFile}; : > done-${name}`), auto_start: true };
const project = makeProject("Bench", bees);

const bareBefore = barePtyMbPerS(floodFile);
const app = await launch({ settings: workspaceSettings([project.configPath]) });
const { driver } = app;
await driver.manage().setTimeouts({ script: 300_000 });
try {
  // Every channel's bytes, and the first and last moment any arrived; the probe's round trips.
  await inPage(
    driver,
    `async () => {
       const tap = (window.__benchTap = { bytes: 0, first: 0, last: 0, channels: {}, probing: false, trips: [] });
       window.__MARPLUNE__.subscribe({ channel(batch) {
         const now = performance.now();
         for (const [channel, , base64] of batch) {
           const size = (base64.length * 3) / 4 - (base64.endsWith("==") ? 2 : base64.endsWith("=") ? 1 : 0);
           tap.bytes += size;
           tap.channels[channel] = (tap.channels[channel] ?? 0) + size;
           if (!tap.first) tap.first = now;
           tap.last = now;
         }
       } });
       tap.reset = () => Object.assign(tap, { bytes: 0, first: 0, last: 0, channels: {}, trips: [] });
       tap.probe = async () => {
         tap.probing = true;
         while (tap.probing) {
           const t = performance.now();
           await window.__MARPLUNE__.invoke("list_bees", {});
           tap.trips.push(performance.now() - t);
           await new Promise((r) => setTimeout(r, 10));
         }
       };
     }`,
  );
  const tap = (expression) => driver.executeScript(`return window.__benchTap.${expression}`);
  const p99 = (trips) => [...trips].sort((a, b) => a - b)[Math.floor(trips.length * 0.99)] ?? NaN;
  const flowOf = async (channel) =>
    (await inPage(driver, "(c) => window.__MARPLUNE__.invoke('automation:channel_flow', { channel: c })", `__CHANNEL__:${channel}`)).value;

  // 1. On-screen throughput of one shown bee, in turn with the reference view.
  await showBee(driver, "flood");
  await inPage(
    driver,
    `async () => {
       const frames = (window.__benchFrames = { count: 0, on: false });
       frames.start = () => { frames.count = 0; frames.on = true; const tick = () => { frames.count += 1; if (frames.on) requestAnimationFrame(tick); }; requestAnimationFrame(tick); };
     }`,
  );
  const floodRun = async () => {
    await driver.executeScript("window.__benchTap.reset(); window.__benchFrames.start()");
    const cpuBefore = webProcessCpuSeconds(app.home);
    const started = Date.now();
    go(project.folder, "flood.go");
    const channel = await waitFor(async () => Object.keys(await tap("channels"))[0], "the flood's first batch");
    let peak = 0;
    await waitFor(
      async () => {
        const flow = await flowOf(channel);
        peak = Math.max(peak, flow?.peak ?? 0);
        // A program without the flow count (an older build, measured for comparison) is done once
        // the bytes are in the page.
        return (await tap("bytes")) >= floodBytes && (flow === undefined || flow.unacknowledged === 0);
      },
      "the flood parsed",
      1_800_000,
    );
    const seconds = (Date.now() - started) / 1000;
    const cpu = webProcessCpuSeconds(app.home) - cpuBefore;
    const frames = await driver.executeScript("window.__benchFrames.on = false; return window.__benchFrames.count");
    const [rows, cols] = readFileSync(path.join(project.folder, "size.txt"), "utf8").trim().split(" ").map(Number);
    return { mbps: floodBytes / seconds / 1e6, frames, cpu, peak, cols, rows };
  };
  const ours = [];
  const reference = [];
  const webgl = [];
  for (let run = 0; run < runs; run += 1) {
    const figures = await floodRun();
    ours.push(figures);
    reference.push(referenceRun(figures.cols, figures.rows, ""));
    if (webglAddon) webgl.push(referenceRun(figures.cols, figures.rows, webglAddon));
    const last = (list) => list.at(-1);
    console.log(
      `  run ${run + 1}: program ${figures.mbps.toFixed(2)} MB/s, ${figures.frames} frames, ${figures.cpu.toFixed(1)} s web CPU ` +
        `(${figures.cols}x${figures.rows}, peak unacknowledged ${(figures.peak / 1024).toFixed(0)} KiB); ` +
        `reference ${last(reference).mbps.toFixed(2)} MB/s, ${last(reference).frames} frames, ${last(reference).cpu.toFixed(1)} s` +
        (webglAddon ? `; reference ${last(webgl).renderer} ${last(webgl).mbps.toFixed(2)} MB/s, ${last(webgl).frames} frames, ${last(webgl).cpu.toFixed(1)} s` : ""),
    );
  }
  // The WebGL renderer draws on a canvas; the DOM renderer keeps one element per row.
  const renderer = await driver.executeScript(
    "return document.querySelector('.quab-terminal-slot--visible .xterm-screen canvas') ? 'WebGL' : 'DOM'",
  );
  const bareAfter = barePtyMbPerS(floodFile);
  const bare = (bareBefore + bareAfter) / 2;
  const onScreen = median(ours.map((f) => f.mbps));
  const pick = (list, key) => median(list.map((f) => f[key]));
  console.log(`terminal flow in the real window (machine shared with other builds; figures of this run)`);
  console.log(`  ${floodMiB} MiB flood, shown terminal (${renderer} renderer), medians of ${runs} runs:`);
  console.log(`    bare pty read loop:          ${bare.toFixed(1)} MB/s (before ${bareBefore.toFixed(1)}, after ${bareAfter.toFixed(1)})`);
  console.log(`    parsed by the widget:        ${onScreen.toFixed(2)} MB/s  (ratio to the bare loop ${(onScreen / bare).toFixed(2)})`);
  const row = (name, list) =>
    console.log(
      `    ${name}: ${pick(list, "mbps").toFixed(2)} MB/s, ${pick(list, "frames")} frames, ${pick(list, "cpu").toFixed(1)} s web CPU; ` +
        `program / it: rate ${(onScreen / pick(list, "mbps")).toFixed(2)} (goal >= 0.9), ` +
        `frames ${(pick(ours, "frames") / pick(list, "frames")).toFixed(2)} and CPU ${(pick(ours, "cpu") / pick(list, "cpu")).toFixed(2)} per flood (goal <= 1.2)`,
    );
  row("plain WebKitGTK view (DOM)", reference);
  if (webglAddon) row(`plain WebKitGTK view (${webgl[0].renderer})`, webgl);

  // 2. Memory while `yes` is shown. The web process's memory is a saw: JavaScriptCore lets garbage
  // of the hand-over (batch texts, Base64 strings, decoded arrays) pile up to about 30 MiB before
  // it collects (with the program's engine options; 40 to 200 MiB without them), so one reading at
  // 10 s and one at 60 s can differ by a tooth either way. Sampled every 2 s; growth is the median of the last third against the first third.
  await showBee(driver, "yes");
  const rssBefore = webProcessRssMiB(app.home);
  go(project.folder, "yes.go");
  const started = Date.now();
  const rssAt = async (seconds) => {
    await new Promise((r) => setTimeout(r, Math.max(0, started + seconds * 1000 - Date.now())));
    return webProcessRssMiB(app.home);
  };
  const samples = [];
  for (let t = 2; t <= yesSeconds; t += 2) samples.push({ t, rss: await rssAt(t) });
  const near = (seconds) => samples.reduce((best, s) => (Math.abs(s.t - seconds) < Math.abs(best.t - seconds) ? s : best)).rss;
  const settled = samples.filter((s) => s.t >= 10).map((s) => s.rss);
  const third = Math.max(1, Math.floor(settled.length / 3));
  const early = median(settled.slice(0, third));
  const late = median(settled.slice(-third));
  console.log(
    `  yes shown: web process RSS     ${near(10).toFixed(0)} MiB after 10 s, ${near(yesSeconds).toFixed(0)} MiB after ${yesSeconds} s ` +
      `(before ${rssBefore.toFixed(0)}; from 10 s on: min ${Math.min(...settled).toFixed(0)}, median ${median(settled).toFixed(0)}, ` +
      `max ${Math.max(...settled).toFixed(0)}; median of the last third against the first ${late.toFixed(0)} / ${early.toFixed(0)}) ` +
      `(goal: flat, < 400 MiB)`,
  );
  await inPage(driver, "() => window.__MARPLUNE__.invoke('kill_bee', { beeId: document.querySelector('.quab-terminal-slot--visible .quab-terminal-view').dataset.beeId })");

  // 3. One bee alone, then ten at once: output taken in, and the probe's round trips.
  const pageRun = async (goFile, names) => {
    await driver.executeScript("window.__benchTap.reset(); window.__benchTap.probe()");
    const started = Date.now();
    go(project.folder, goFile);
    await waitFor(() => names.every((name) => existsSync(path.join(project.folder, `done-${name}`))), `${goFile}'s floods`, 1_800_000);
    const seconds = (Date.now() - started) / 1000;
    await driver.executeScript("window.__benchTap.probing = false");
    const trips = await tap("trips");
    return { rate: (names.length * manyBytes) / seconds / 1e6, p99: p99(trips), probes: trips.length };
  };
  await showBee(driver, "single");
  const single = await pageRun("single.go", ["single"]);
  console.log(`  one bee, ${manyMiB} MiB, shown:        ${single.rate.toFixed(1)} MB/s, list_bees p99 ${single.p99.toFixed(1)} ms (${single.probes} probes)`);
  await showBee(driver, "many-0");
  const many = await pageRun("many.go", manyNames);
  console.log(`  ${MANY} bees, ${manyMiB} MiB each:       ${many.rate.toFixed(1)} MB/s aggregate (ratio ${(many.rate / single.rate).toFixed(2)}; goal >= 1), list_bees p99 ${many.p99.toFixed(1)} ms (${many.probes} probes; goal <= 20 ms)`);
} finally {
  await app.close();
  project.remove();
  rmSync(scratch, { recursive: true, force: true });
}
