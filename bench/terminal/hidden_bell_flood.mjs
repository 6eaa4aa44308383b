// Whether the window's memory stays flat through a long flood into a bee nobody looks at, now that
// a hidden view's channel carries its bells and titles beside its requests: in the real window
// (the program under Xvfb, driven through WebKitWebDriver like the end-to-end tests), a
// queen-spawned bee prints `seq` lines without end, and after every 20,000 lines rings and sets a
// new title; its view is never shown. Each minute the UI and web processes' resident memory is
// printed; at the end, the first minute's figures against the last, and the UI and web CPU shares
// over the whole flood.
// Goal: neither process grows by more than 20 MiB from the first minute to the last.
// Run (a display is needed; scripts/e2e shows how the tests get one):
//   cd tests/e2e && DISPLAY=:99 NO_AT_BRIDGE=1 dbus-run-session -- \
//     node ../../bench/terminal/hidden_bell_flood.mjs [flood s, 600 unless given]
import {
  launch,
  makeProject,
  queenMcpStatus,
  showBee,
  waitFor,
  workspaceSettings,
} from "../../tests/e2e/harness.js";
import { readFileSync } from "node:fs";
import { cpuTicks, processesOf } from "../window/program_processes.mjs";

const floodSeconds = Number(process.argv[2] ?? 600);
const FLOOD =
  "i=0; while :; do seq 1 20000; i=$((i+1)); printf '\\a\\033]0;round %d\\007' \"$i\"; done";
const ticksPerSecond = 100; // USER_HZ on Linux
const rssMiB = (pid) =>
  parseInt(
    /^VmRSS:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1],
    10,
  ) / 1024;
const cpuSeconds = (pid) => cpuTicks(pid) / ticksPerSecond;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function mcpCall(port, name, args) {
  const reply = await fetch(`http://127.0.0.1:${port}/mcp`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      jsonrpc: "2.0",
      id: 1,
      method: "tools/call",
      params: { name, arguments: args },
    }),
  });
  return reply.json();
}

const project = makeProject("Bench", {
  idle: { command: "exec sleep 3600", auto_start: true },
});
const app = await launch({ settings: workspaceSettings([project.configPath]) });
try {
  await showBee(app.driver, "idle");
  const { ui, web } = processesOf(app.home);
  const { port } = await queenMcpStatus(app.driver);
  const spawned = await mcpCall(port, "spawn_bee", {
    name: "flood",
    command: FLOOD,
    working_dir: project.folder,
  });
  const beeId = JSON.parse(spawned.result.content[0].text).beeId;
  const started = Date.now();
  const cpuBefore = { ui: cpuSeconds(ui), web: cpuSeconds(web) };
  const minutes = [];
  while (Date.now() - started < floodSeconds * 1000) {
    await sleep(60_000);
    const figures = {
      minute: minutes.length + 1,
      ui: rssMiB(ui),
      web: rssMiB(web),
    };
    minutes.push(figures);
    console.log(
      `minute ${figures.minute}: UI ${figures.ui.toFixed(1)} MiB, web ${figures.web.toFixed(1)} MiB`,
    );
  }
  const elapsed = (Date.now() - started) / 1000;
  const uiCpu = (100 * (cpuSeconds(ui) - cpuBefore.ui)) / elapsed;
  const webCpu = (100 * (cpuSeconds(web) - cpuBefore.web)) / elapsed;
  await mcpCall(port, "kill_bee", { bee_id: beeId });
  const [first, last] = [minutes[0], minutes[minutes.length - 1]];
  console.log(
    `${floodSeconds} s flood of a hidden bee that rings and retitles: UI ${first.ui.toFixed(1)} -> ` +
      `${last.ui.toFixed(1)} MiB, web ${first.web.toFixed(1)} -> ${last.web.toFixed(1)} MiB ` +
      `(minute 1 to minute ${last.minute}); CPU UI ${uiCpu.toFixed(1)} %, web ${webCpu.toFixed(1)} % of a core`,
  );
} finally {
  await app.close();
  project.remove();
}
