// Where the web process's memory goes while `yes` is shown: the real program under Xvfb, driven
// through WebKitWebDriver like the end-to-end tests, a fresh workspace with one bee that runs `yes`
// of a 70-character line in the shown terminal. Measured: the web process's resident memory before
// the go and every few seconds after it (with the output and batches the page took so far), then
// after the bee is killed; and, since the program's environment reaches its web process,
// JavaScriptCore's own account of each collection when JSC_logGC=1 is given through PROBE_ENV:
// how many ran and the heap's size as each began and ended. A heap that ends each collection at
// the same size while the resident memory swings holds garbage between collections, not output.
// Baseline beside it: the resident memory before the go. Goal (terminal_flow.mjs): flat, < 400 MiB.
// Run (a display is needed; scripts/e2e shows how the tests get one):
//   cd tests/e2e && DISPLAY=:99 NO_AT_BRIDGE=1 MARPLUNE_BINARY=$PWD/../../build/marplune \
//     PROBE_ENV='{"JSC_logGC":"1"}' dbus-run-session -- node ../../bench/terminal/yes_memory.mjs \
//     [seconds shown] [seconds between samples] [seconds after the kill] [MiB flooded first]
import { existsSync, mkdtempSync, readFileSync, openSync, writeFileSync, writeSync, closeSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { inPage, launch, makeProject, showBee, waitFor, workspaceSettings } from "../../tests/e2e/harness.js";
import { webProcess } from "./web_process.mjs";

const seconds = Number(process.argv[2] ?? 60);
const every = Number(process.argv[3] ?? 5);
const after = Number(process.argv[4] ?? 0);
const floodMiB = Number(process.argv[5] ?? 0);
const env = JSON.parse(process.env.PROBE_ENV ?? "{}");
const rss = (pid) => parseInt(/^VmRSS:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1], 10) / 1024;
const yesLine = "y".repeat(70);
// The coloured listing text terminal_flow.mjs floods with, so the yes run can start where that
// benchmark's does: after a shown flood.
const scratch = mkdtempSync(path.join(tmpdir(), "marplune-bench-yes-"));
const floodFile = path.join(scratch, "flood.txt");
const lines = [];
for (let line = 0, size = 0; size < floodMiB * (1 << 20); line += 1) {
  const text = `\x1b[01;34mdrwxr-xr-x\x1b[0m  2 user user  4096 Dec 16 09:00 \x1b[01;32mentry-${line}\x1b[0m\n`;
  lines.push(text);
  size += text.length;
}
writeFileSync(floodFile, lines.join(""));
const project = makeProject("Probe", {
  yes: { command: `mkfifo yes.go 2>/dev/null; read _ < yes.go; exec yes ${yesLine}`, auto_start: true },
  flood: { command: `mkfifo flood.go 2>/dev/null; read _ < flood.go; cat ${floodFile}; : > done-flood; exec sleep 600`, auto_start: true },
});
const go = (name) => {
  const fd = openSync(path.join(project.folder, name), "w");
  writeSync(fd, "go\n");
  closeSync(fd);
};
// JavaScriptCore's collections in the program's output between two offsets of it.
const collections = (out) => {
  const starts = [...out.matchAll(/START [A-Z] (\d+)kb => (\w+)/g)].map((m) => `${(m[1] / 1024).toFixed(0)}${m[2][0]}`);
  const ends = [...out.matchAll(/=> (\d+)kb, p=/g)].map((m) => (m[1] / 1024).toFixed(0));
  return starts.length ? `${starts.length} collections; heap MiB as each began: ${starts.join(" ")}\n    and as each ended: ${ends.join(" ")}` : "no collection log";
};
const app = await launch({ settings: workspaceSettings([project.configPath]), env });
const { driver } = app;
try {
  await inPage(driver, `async () => {
    const tap = (window.__probe = { bytes: 0, batches: 0 });
    window.__MARPLUNE__.subscribe({ channel(batch) { tap.batches += 1; for (const [, , b] of batch) tap.bytes += b.length * 0.75; } });
  }`);
  let mark = 0;
  const phase = (name) => {
    const out = app.output();
    console.log(`  ${name}: ${collections(out.slice(mark))}`);
    mark = out.length;
  };
  if (floodMiB > 0) {
    await showBee(driver, "flood");
    const pid = webProcess(app.home);
    console.log(`before the flood: ${rss(pid).toFixed(0)} MiB`);
    const floodStart = Date.now();
    go("flood.go");
    await waitFor(() => existsSync(path.join(project.folder, "done-flood")), "the flood", 1_800_000);
    console.log(`flood of ${floodMiB} MiB taken in ${((Date.now() - floodStart) / 1000).toFixed(0)} s: ${rss(pid).toFixed(0)} MiB`);
    await new Promise((r) => setTimeout(r, 15_000));
    console.log(`15 s later: ${rss(pid).toFixed(0)} MiB`);
    phase("flood");
  }
  await showBee(driver, "yes");
  const pid = webProcess(app.home);
  console.log(`before: ${rss(pid).toFixed(0)} MiB`);
  go("yes.go");
  const start = Date.now();
  for (let t = every; t <= seconds; t += every) {
    await new Promise((r) => setTimeout(r, start + t * 1000 - Date.now()));
    const tap = await driver.executeScript("return window.__probe");
    console.log(`t=${t}s rss ${rss(pid).toFixed(0)} MiB, ${(tap.bytes / 1e6).toFixed(0)} MB in ${tap.batches} batches`);
  }
  if (after > 0) {
    await inPage(driver, "() => window.__MARPLUNE__.invoke('kill_bee', { beeId: document.querySelector('.quab-terminal-slot--visible .quab-terminal-view').dataset.beeId })");
    for (let t = every; t <= after; t += every) {
      await new Promise((r) => setTimeout(r, every * 1000));
      console.log(`killed +${t}s rss ${rss(pid).toFixed(0)} MiB`);
    }
  }
  phase("yes");
} finally {
  await app.close();
  project.remove();
  rmSync(scratch, { recursive: true, force: true });
}
