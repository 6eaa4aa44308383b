// What a flood nobody looks at costs the window, in the real window (the program under Xvfb,
// driven through WebKitWebDriver like the end-to-end tests), each build given run in turn
// (A B A B ...), medians printed at the end:
//  - the UI process's resident memory while a queen-spawned bee prints `seq` for the flood's
//    length (2 minutes unless given), its view never shown: VmRSS before, its peak during, and
//    after the bee is killed. Goal: growth under 20 MiB.
//  - the web process's CPU over the flood's middle minute, as a share of one core. Goal: < 5 %.
//  - the UI process's resident memory after 100 answers of 1 MiB each, against before them.
//    Goal: growth under 20 MiB.
// The baseline is the build before the change, run beside it in the same session.
// Run (a display is needed; scripts/e2e shows how the tests get one):
//   cd tests/e2e && DISPLAY=:99 NO_AT_BRIDGE=1 dbus-run-session -- \
//     node ../../bench/terminal/hidden_flood.mjs [runs] [flood s] build/marplune /other/marplune ...
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { launch, makeProject, queenMcpStatus, showBee, waitFor, workspaceSettings } from "../../tests/e2e/harness.js";

// Each run is a process of its own: the harness takes the program to start from MARPLUNE_BINARY
// when it loads. `--one SECONDS` is such a run; it prints its figures as JSON.
const one = process.argv[2] === "--one";
const runs = one ? 1 : Number(process.argv[2] ?? 3);
const floodSeconds = Number(process.argv[3] ?? 120);
const binaries = one ? [] : process.argv.slice(4);
const ANSWERS = 100;
const ANSWER_BYTES = 1 << 20;
const ticksPerSecond = 100; // USER_HZ on Linux

// The program's processes, known by the HOME they inherited from ours.
function processOf(home, name) {
  for (const pid of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      if (!new RegExp(`^Name:\\s*${name}`, "m").test(status)) continue;
      if (!readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) continue;
      return pid;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return null;
}
const rssMiB = (pid) => parseInt(/^VmRSS:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1], 10) / 1024;
const cpuSeconds = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function mcpCall(port, name, args) {
  const reply = await fetch(`http://127.0.0.1:${port}/mcp`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name, arguments: args } }),
  });
  return reply.json();
}

async function measure() {
  const project = makeProject("Bench", { idle: { command: "exec sleep 900", auto_start: true } });
  const app = await launch({ settings: workspaceSettings([project.configPath]) });
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 120_000 });
  try {
    await showBee(driver, "idle");
    const ui = await waitFor(() => processOf(app.home, "marplune"), "the UI process");
    const web = await waitFor(() => processOf(app.home, "WebKitWebProces"), "the web process");
    const { port } = await queenMcpStatus(driver);
    await sleep(2000);
    const before = rssMiB(ui);
    const spawned = await mcpCall(port, "spawn_bee", { name: "flood", command: "seq 1 1000000000", working_dir: project.folder });
    const beeId = JSON.parse(spawned.result.content[0].text).beeId;
    const started = Date.now();
    let peak = before;
    let cpuAt = null;
    let webCpu = NaN;
    const middle = floodSeconds / 4;
    while (Date.now() - started < floodSeconds * 1000) {
      await sleep(1000);
      peak = Math.max(peak, rssMiB(ui));
      const elapsed = (Date.now() - started) / 1000;
      if (cpuAt === null && elapsed >= middle) cpuAt = { t: Date.now(), cpu: cpuSeconds(web) };
      if (cpuAt !== null && Number.isNaN(webCpu) && elapsed >= middle + 60) {
        webCpu = (cpuSeconds(web) - cpuAt.cpu) / ((Date.now() - cpuAt.t) / 1000);
      }
    }
    await mcpCall(port, "kill_bee", { bee_id: beeId });
    await sleep(3000);
    const afterFlood = rssMiB(ui);
    const beforeAnswers = rssMiB(ui);
    for (let i = 0; i < ANSWERS; i += 1) {
      const length = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__MARPLUNE__.invoke("automation:sample_text", { length: ${ANSWER_BYTES}, seed: ${i} }).then((t) => done(t.length), () => done(-1));`,
      );
      if (length !== ANSWER_BYTES) throw new Error(`answer ${i}: ${length}`);
    }
    await sleep(2000);
    const afterAnswers = rssMiB(ui);
    return { before, peak, afterFlood, webCpu, beforeAnswers, afterAnswers };
  } finally {
    await app.close();
    project.remove();
  }
}

if (one) {
  console.log(`FIGURES ${JSON.stringify(await measure())}`);
  process.exit(0);
}
const self = fileURLToPath(import.meta.url);
function runOnce(binary) {
  const output = execFileSync(process.execPath, [self, "--one", String(floodSeconds)], {
    env: { ...process.env, MARPLUNE_BINARY: binary },
    encoding: "utf8",
    stdio: ["ignore", "pipe", "ignore"],
    maxBuffer: 64 << 20,
  });
  return JSON.parse(/^FIGURES (.*)$/m.exec(output)[1]);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = new Map(binaries.map((binary) => [binary, []]));
for (let run = 0; run < runs; run += 1) {
  for (const binary of binaries) {
    const figures = runOnce(binary);
    results.get(binary).push(figures);
    console.log(
      `run ${run + 1} ${binary}: UI RSS ${figures.before.toFixed(1)} -> peak ${figures.peak.toFixed(1)}, ` +
        `${figures.afterFlood.toFixed(1)} after the flood (growth ${(figures.peak - figures.before).toFixed(1)} MiB); ` +
        `web CPU ${(figures.webCpu * 100).toFixed(1)} % of a core; ${ANSWERS} answers of 1 MiB: ` +
        `${figures.beforeAnswers.toFixed(1)} -> ${figures.afterAnswers.toFixed(1)} MiB`,
    );
  }
}
console.log(`medians of ${runs} runs, ${floodSeconds} s flood of a hidden queen bee (goals: growth < 20 MiB, web CPU < 5 %):`);
for (const [binary, list] of results) {
  const growth = median(list.map((f) => f.peak - f.before));
  const cpu = median(list.map((f) => f.webCpu * 100));
  const answers = median(list.map((f) => f.afterAnswers - f.beforeAnswers));
  console.log(`  ${binary}: UI growth during the flood ${growth.toFixed(1)} MiB, web CPU ${cpu.toFixed(1)} %, growth after the answers ${answers.toFixed(1)} MiB`);
}
