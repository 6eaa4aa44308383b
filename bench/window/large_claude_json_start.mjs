// A start of the program whose home holds a .claude.json of about 100 MiB, as Claude Code's project
// history makes them, against a start with a small one, side by side in the same run: the real
// program under Xvfb, driven through WebKitWebDriver like the end-to-end tests. At every start the
// program points its entry in that file at the port it bound.
// Measured per start: the time from launching to the page loaded with its bridge in place, the
// time until the entry in .claude.json names the bound port (the registration done), and the UI
// process's peak resident memory (VmHWM) read at the end.
// Goal: the page within 1.2x of the small start's time; peak memory less than twice the file's
// size above the small start's.
// Figures of the build before this work (issue's measurement, load 50): page after 55.7 s against
// 24.1 / 19.2 s for small-file starts beside it, peak RSS 724 MiB against 163 MiB (103 MiB file).
// Run (a display is needed; scripts/e2e shows how the tests get one):
//   cd tests/e2e && DISPLAY=:99 NO_AT_BRIDGE=1 MARPLUNE_BINARY=$PWD/../../build/marplune \
//     dbus-run-session -- node ../../bench/window/large_claude_json_start.mjs [rounds] [MiB]
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync, openSync, writeSync, closeSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { invoke, launch, waitFor } from "../../tests/e2e/harness.js";

const rounds = Number(process.argv[2] ?? 3);
const mebibytes = Number(process.argv[3] ?? 100);
const STALE_ENTRY = { marplune: { type: "sse", url: "http://localhost:1/sse" } };

// Project history as Claude Code keeps it: per project folder, the prompts typed there.
function writeLargeClaudeJson(file, bytes) {
  const fd = openSync(file, "w");
  writeSync(fd, '{\n  "numStartups": 412,\n  "projects": {\n');
  let written = 0;
  for (let project = 0; written < bytes; ++project) {
    const history = [];
    for (let i = 0; i < 200; ++i) {
      history.push({ display: `fix the failing test in module ${i} of project ${project} `.repeat(4), pastedContents: {} });
    }
    const entry = `    ${project > 0 ? "," : ""}"/home/user/work/project-${project}": ${JSON.stringify({ allowedTools: [], history }, null, 2).replaceAll("\n", "\n    ")}\n`;
    writeSync(fd, entry);
    written += entry.length;
  }
  writeSync(fd, `  },\n  "mcpServers": ${JSON.stringify(STALE_ENTRY)}\n}\n`);
  closeSync(fd);
}

function uiProcessOf(home) {
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) continue;
      if (/^Name:\s*marplune$/m.test(readFileSync(`/proc/${pid}/status`, "utf8"))) return pid;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  throw new Error("the program's process was not found");
}

const peakKib = (pid) => Number(/^VmHWM:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

// The registration renames a new file over .claude.json; the status command is asked only then,
// since it reads the whole file too and would be measured beside the registration.
async function start(kind, home) {
  const file = path.join(home, ".claude.json");
  const inodeBefore = statSync(file).ino;
  const began = process.hrtime.bigint();
  const app = await launch({ home });
  const pageSeconds = Number(process.hrtime.bigint() - began) / 1e9;
  try {
    await waitFor(async () => statSync(file).ino !== inodeBefore, "the registration in .claude.json");
    const registeredSeconds = Number(process.hrtime.bigint() - began) / 1e9;
    const peakMib = peakKib(uiProcessOf(home)) / 1024;
    const status = await invoke(app.driver, "get_queen_mcp_status", {});
    if (status.value?.enabled !== true) throw new Error(`the entry does not name the bound port: ${JSON.stringify(status)}`);
    return { kind, pageSeconds, registeredSeconds, peakMib, port: status.value.port };
  } finally {
    await app.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const homes = { small: mkdtempSync(path.join(tmpdir(), "marplune-bench-small-")), large: mkdtempSync(path.join(tmpdir(), "marplune-bench-large-")) };
try {
  writeFileSync(path.join(homes.small, ".claude.json"), JSON.stringify({ numStartups: 3, projects: {}, mcpServers: STALE_ENTRY }, null, 2));
  writeLargeClaudeJson(path.join(homes.large, ".claude.json"), mebibytes << 20);
  const largeMib = statSync(path.join(homes.large, ".claude.json")).size / 2 ** 20;
  console.log(`start with a ${largeMib.toFixed(1)} MiB .claude.json against a small one, ${rounds} rounds, alternating`);
  const results = { small: [], large: [] };
  for (let round = 0; round < rounds; ++round) {
    const order = round % 2 === 0 ? ["small", "large"] : ["large", "small"];
    for (const kind of order) {
      const result = await start(kind, homes[kind]);
      results[kind].push(result);
      const load = readFileSync("/proc/loadavg", "utf8").split(" ", 3).join(" ");
      console.log(
        `  round ${round + 1} ${kind.padEnd(5)} page ${result.pageSeconds.toFixed(2)} s  registered ${result.registeredSeconds.toFixed(2)} s  ` +
          `peak RSS ${result.peakMib.toFixed(0)} MiB  (load ${load})`,
      );
    }
  }
  const page = { small: median(results.small.map((r) => r.pageSeconds)), large: median(results.large.map((r) => r.pageSeconds)) };
  const peak = { small: median(results.small.map((r) => r.peakMib)), large: median(results.large.map((r) => r.peakMib)) };
  const pageRatio = page.large / page.small;
  const extra = peak.large - peak.small;
  console.log(`page: large ${page.large.toFixed(2)} s / small ${page.small.toFixed(2)} s = ${pageRatio.toFixed(2)}x (goal <= 1.2x)${pageRatio <= 1.2 ? "" : "  OVER"}`);
  console.log(`peak RSS: large ${peak.large.toFixed(0)} MiB - small ${peak.small.toFixed(0)} MiB = ${extra.toFixed(0)} MiB = ${(extra / largeMib).toFixed(2)}x the file (goal < 2x)${extra < 2 * largeMib ? "" : "  OVER"}`);
} finally {
  for (const home of Object.values(homes)) rmSync(home, { recursive: true, force: true });
}
