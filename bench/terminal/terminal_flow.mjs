// What a flooding bee costs the shown terminal, in the real window (the real program under Xvfb,
// driven through WebKitWebDriver like the end-to-end tests), against baselines measured in the
// same run:
//  - on-screen throughput: `cat` of a 64 MiB file of coloured listing text in the shown terminal,
//    from the bee's start until xterm.js has parsed every byte (the core's count of unacknowledged
//    bytes back at 0), against a bare pseudo-terminal read loop (Python's pty and os.read of 4096
//    bytes, run before and after the window; the mean of the two). Goal: ratio >= 0.5.
//  - memory: `yes` of a 70-character line shown for 60 s; the web process's resident memory after
//    10 s and after 60 s. Goal: flat, under 400 MiB.
//  - many bees: ten bees `cat` 16 MiB each at once; aggregate MB/s of their bytes arriving in page
//    JavaScript against one bee alone doing the same in the same run, and the p99 of `list_bees`
//    round trips issued from the page every 10 ms meanwhile. Goal: ratio >= 1, p99 <= 20 ms.
// Run (a display is needed; scripts/e2e shows how the tests get one):
//   cd tests/e2e && DISPLAY=:99 NO_AT_BRIDGE=1 MARPLUNE_BINARY=$PWD/../../build/marplune \
//     dbus-run-session -- node ../../bench/terminal/terminal_flow.mjs [flood MiB] [yes s] [MiB per bee]
// Each figure is printed as soon as it is measured.
import { execFileSync } from "node:child_process";
import { mkdtempSync, openSync, closeSync, readFileSync, readdirSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { inPage, launch, makeProject, showBee, waitFor, workspaceSettings } from "../../tests/e2e/harness.js";

const MiB = 1 << 20;
const floodMiB = Number(process.argv[2] ?? 64);
const yesSeconds = Number(process.argv[3] ?? 60);
const MANY = 10;
const manyMiB = Number(process.argv[4] ?? 16);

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

// Resident memory (MiB) of the program's web process, known by the HOME it inherited from ours.
function webProcessRssMiB(home) {
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      if (!/^Name:\s*WebKitWebProces/m.test(status)) continue;
      if (!readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) continue;
      return parseInt(/^VmRSS:\s*(\d+)/m.exec(status)[1], 10) / 1024;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return NaN;
}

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
  flood: { command: waiting("flood.go", `cat ${floodFile}`), auto_start: true },
  yes: { command: waiting("yes.go", `exec yes ${yesLine}`), auto_start: true },
  single: { command: waiting("single.go", `cat ${manyFile}`), auto_start: true },
};
for (let i = 0; i < MANY; i += 1) bees[`many-${i}`] = { command: waiting("many.go", `cat ${manyFile}`), auto_start: true };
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

  // 1. On-screen throughput of one shown bee.
  await showBee(driver, "flood");
  await driver.executeScript("window.__benchTap.reset()");
  let started = Date.now();
  go(project.folder, "flood.go");
  const floodChannel = await waitFor(async () => Object.keys(await tap("channels"))[0], 20_000, "the flood's first batch");
  let peak = 0;
  await waitFor(
    async () => {
      const flow = await flowOf(floodChannel);
      peak = Math.max(peak, flow?.peak ?? 0);
      // A program without the flow count (an older build, measured for comparison) is done once
      // the bytes are in the page.
      return (await tap("bytes")) >= floodBytes && (flow === undefined || flow.unacknowledged === 0);
    },
    1_800_000,
    "the flood parsed",
  );
  const onScreen = floodBytes / ((Date.now() - started) / 1000) / 1e6;
  // The WebGL renderer draws on a canvas; the DOM renderer keeps one element per row.
  const renderer = await driver.executeScript(
    "return document.querySelector('.quab-terminal-slot--visible .xterm-screen canvas') ? 'WebGL' : 'DOM'",
  );
  const bareAfter = barePtyMbPerS(floodFile);
  const bare = (bareBefore + bareAfter) / 2;
  console.log(`terminal flow in the real window (machine shared with other builds; figures of this run)`);
  console.log(`  ${floodMiB} MiB flood, shown terminal (${renderer} renderer):`);
  console.log(`    bare pty read loop:          ${bare.toFixed(1)} MB/s (before ${bareBefore.toFixed(1)}, after ${bareAfter.toFixed(1)})`);
  console.log(`    parsed by the widget:        ${onScreen.toFixed(1)} MB/s  (ratio ${(onScreen / bare).toFixed(2)}; goal >= 0.5)`);
  console.log(`    peak unacknowledged:         ${(peak / 1024).toFixed(0)} KiB`);

  // 2. Memory while `yes` is shown.
  await showBee(driver, "yes");
  go(project.folder, "yes.go");
  started = Date.now();
  const rssAt = async (seconds) => {
    await new Promise((r) => setTimeout(r, Math.max(0, started + seconds * 1000 - Date.now())));
    return webProcessRssMiB(app.home);
  };
  const rss10 = await rssAt(10);
  const rssEnd = await rssAt(yesSeconds);
  console.log(`  yes shown: web process RSS     ${rss10.toFixed(0)} MiB after 10 s, ${rssEnd.toFixed(0)} MiB after ${yesSeconds} s (goal: flat, < 400 MiB)`);
  await inPage(driver, "() => window.__MARPLUNE__.invoke('kill_bee', { beeId: document.querySelector('.quab-terminal-slot--visible .quab-terminal-view').dataset.beeId })");

  // 3. One bee alone, then ten at once: bytes in page JavaScript, and the probe's round trips.
  const pageRun = async (goFile, expected) => {
    await driver.executeScript("window.__benchTap.reset(); window.__benchTap.probe()");
    go(project.folder, goFile);
    await waitFor(async () => (await tap("bytes")) >= expected, 1_800_000, `${goFile}'s bytes`);
    await driver.executeScript("window.__benchTap.probing = false");
    const [bytes, first, last, trips] = [await tap("bytes"), await tap("first"), await tap("last"), await tap("trips")];
    return { rate: bytes / ((last - first) / 1000) / 1e6, p99: p99(trips), probes: trips.length };
  };
  await showBee(driver, "single");
  const single = await pageRun("single.go", manyBytes);
  console.log(`  one bee, ${manyMiB} MiB, page JS:      ${single.rate.toFixed(1)} MB/s, list_bees p99 ${single.p99.toFixed(1)} ms (${single.probes} probes)`);
  await showBee(driver, "many-0");
  const many = await pageRun("many.go", MANY * manyBytes);
  console.log(`  ${MANY} bees, ${manyMiB} MiB each:       ${many.rate.toFixed(1)} MB/s aggregate (ratio ${(many.rate / single.rate).toFixed(2)}; goal >= 1), list_bees p99 ${many.p99.toFixed(1)} ms (${many.probes} probes; goal <= 20 ms)`);
} finally {
  await app.close();
  project.remove();
  rmSync(scratch, { recursive: true, force: true });
}
