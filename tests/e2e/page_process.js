// The program's web process, seen from outside: found by the home folder each launch gets, and
// killed the way a renderer fault ends it; a new automation session on the page that comes back;
// the queen's MCP tools over plain POST, which answer while no page is loaded.
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { Builder } from "selenium-webdriver";
import { HANG_LIMIT_MS, freePort, setHangTimeouts, waitForDriver } from "./harness.js";

// Linux keeps 15 bytes of a process's name.
const WEB_PROCESS_NAME = "WebKitWebProces";

export function environmentOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/environ`, "latin1").split("\0");
  } catch {
    return [];
  }
}

function nameOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

// The web processes of the program started with this home folder.
export function webProcesses(home) {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name) && nameOf(name) === WEB_PROCESS_NAME)
    .filter((pid) => environmentOf(pid).includes(`HOME=${home}`))
    .map(Number);
}

// Kills them as a fault would, without warning; returns how many there were.
export function killWebProcesses(home) {
  const pids = webProcesses(home);
  for (const pid of pids) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // ended meanwhile
    }
  }
  return pids.length;
}

// One tool call; its result value, or a thrown error with the tool's text.
export async function mcpTool(port, name, args) {
  const reply = await fetch(`http://127.0.0.1:${port}/mcp`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name, arguments: args } }),
    signal: AbortSignal.timeout(HANG_LIMIT_MS),
  });
  const body = await reply.json();
  if (body.error) throw new Error(`${name}: ${body.error.message}`);
  return JSON.parse(body.result.content[0].text);
}

// The largest whole line of digits in the text: how far a numbering bee has come.
export function newestNumber(text) {
  let newest = 0;
  for (const match of text.matchAll(/(?:^|\n)(\d+)\r?\n/g)) newest = Math.max(newest, Number(match[1]));
  return newest;
}

// WebKit ends the automation session of a page whose web process ended, while the program and
// the inspector server the driver started it with live on. A driver of our own attaches a new
// session to that same program; `close` ends the driver and leaves the program to the launch
// that started it.
export async function reattach(home) {
  const program = readdirSync("/proc").find(
    (pid) => /^\d+$/.test(pid) && nameOf(pid) === "marplune" && environmentOf(pid).includes(`HOME=${home}`),
  );
  const inspector = program && environmentOf(program).find((entry) => entry.startsWith("WEBKIT_INSPECTOR_SERVER="));
  if (!inspector) throw new Error("the program and its inspector server were not found");
  const port = await freePort();
  const target = inspector.slice("WEBKIT_INSPECTOR_SERVER=".length);
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, `--target=${target}`], { stdio: "ignore" });
  const url = `http://127.0.0.1:${port}`;
  try {
    await waitForDriver(url);
    const driver = await new Builder().usingServer(url).withCapabilities({ browserName: "marplune" }).build();
    await setHangTimeouts(driver);
    return { driver, close: () => driverProcess.kill("SIGTERM") };
  } catch (error) {
    driverProcess.kill("SIGTERM");
    throw error;
  }
}
