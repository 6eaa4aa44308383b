// Drives the real program under Xvfb through WebKitWebDriver. The program runs with --automation,
// which lets the driver take over its one window. DISPLAY must name a running X server (scripts/test
// starts Xvfb); MARPLUNE_BINARY names the program (default: build/marplune of this checkout).
import { spawn } from "node:child_process";
import {
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { createServer } from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Builder } from "selenium-webdriver";
import { HANG_LIMIT_MS } from "./hang_limit.js";
import { startSessionBus } from "./session_bus.js";

export { HANG_LIMIT_MS };

const here = path.dirname(fileURLToPath(import.meta.url));
export const binary = process.env.MARPLUNE_BINARY ?? path.resolve(here, "../../build/marplune");

// A loopback port nobody listens on now.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Resolves once a WebKitWebDriver at `url` answers its status.
export async function waitForDriver(url) {
  const deadline = Date.now() + HANG_LIMIT_MS;
  while (Date.now() < deadline) {
    try {
      const reply = await fetch(`${url}/status`, { signal: AbortSignal.timeout(1000) });
      if (reply.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error("WebKitWebDriver did not start listening");
}

// The fields of /proc/<pid>/stat after the command name: [state, ppid, ...]; null once it is gone.
function statFields(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  } catch {
    return null;
  }
}

// The program WebKitWebDriver started: its child running the binary, by pid and start time (which
// tells it apart from a later process given the same number).
function programStartedBy(driverPid) {
  const program = realpathSync(binary);
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const fields = statFields(name);
    if (fields === null || Number(fields[1]) !== driverPid) continue;
    try {
      // A binary rebuilt while the tests run shows as deleted.
      const exe = readlinkSync(`/proc/${name}/exe`).replace(/ \(deleted\)$/, "");
      if (exe === program) return { pid: Number(name), startTime: fields[19] };
    } catch {
      // ended meanwhile
    }
  }
  return null;
}

function isRunning(program) {
  const fields = statFields(program.pid);
  return fields !== null && fields[19] === program.startTime && fields[0] !== "Z";
}

// WebKitWebDriver force-ends the program at the end of a session only while its link to the
// program still stands; when the closed page ended that link first, it leaves the program be, and
// a program with a running bee then waits on its quit box for good. It also holds the driver's
// output pipes, so the test file could never end. SIGTERM takes the program's own exit path, which
// kills its bees; a program that does not end on it hangs on its way out, a fault reported once it
// has been killed.
async function endProgram(program) {
  if (program === null || !isRunning(program)) return;
  process.kill(program.pid, "SIGTERM");
  const deadline = Date.now() + HANG_LIMIT_MS;
  while (isRunning(program) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
  if (!isRunning(program)) return;
  process.kill(program.pid, "SIGKILL");
  throw new Error(`the program did not end within ${HANG_LIMIT_MS} ms of SIGTERM`);
}

// One driver and one program; `output()` is everything the program and the driver wrote, which
// holds the page's console (CSP reports included). The program gets a home folder and a session bus
// of its own, so its settings and the agent-tool files it writes at start stay out of the real
// ones, and nothing the bus started outlives it.
// Options: `home` reuses a folder (a second start of the same user; the caller removes it),
// `settings` is written as that home's .marplune/settings.json first, `env` joins the program's
// environment.
export async function launch({ home: givenHome, settings, env } = {}) {
  const port = await freePort();
  const home = givenHome ?? mkdtempSync(path.join(tmpdir(), "marplune-e2e-home-"));
  if (settings !== undefined) {
    mkdirSync(path.join(home, ".marplune"), { recursive: true });
    writeFileSync(path.join(home, ".marplune", "settings.json"), JSON.stringify(settings, null, 2));
  }
  let output = "";
  const bus = await startSessionBus(home);
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    stdio: ["ignore", "pipe", "pipe"],
    env: {
      ...process.env,
      NO_AT_BRIDGE: "1",
      HOME: home,
      USERPROFILE: home,
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      ...env,
    },
  });
  driverProcess.stdout.on("data", (chunk) => (output += chunk));
  driverProcess.stderr.on("data", (chunk) => (output += chunk));
  const url = `http://127.0.0.1:${port}`;
  const exited = new Promise((resolve) => driverProcess.once("exit", resolve));
  let driver = null;
  let program = null;
  // Ends the session, the driver and the program, whatever point the start reached.
  const end = async () => {
    if (driver !== null) {
      try {
        await driver.quit();
      } catch {
        // the program may already have ended
      }
    }
    driverProcess.kill("SIGTERM");
    await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
    try {
      await endProgram(program);
    } finally {
      await bus.stop();
      if (givenHome === undefined) rmSync(home, { recursive: true, force: true });
    }
  };

  try {
    await waitForDriver(url);
    driver = await new Builder()
      .usingServer(url)
      .withCapabilities({
        // The name the program gives its automation session.
        browserName: "marplune",
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      })
      .build();
    program = programStartedBy(driverProcess.pid);
    await setHangTimeouts(driver);
    await waitForPage(driver);
  } catch (error) {
    // A start that failed half way must not leave a program behind that holds this file open.
    await end().catch(() => {});
    throw error;
  }
  return { driver, output: () => output, home, close: end };
}

// A script or a page load that WebDriver gives up on is a hang, as a wait is.
export function setHangTimeouts(driver) {
  return driver.manage().setTimeouts({ script: HANG_LIMIT_MS, pageLoad: HANG_LIMIT_MS });
}

// The page shell has loaded and its bridge is in place. A session that has ended (its page's
// process ended under it) never sees a page again: that is thrown at once, not waited out.
export async function waitForPage(driver) {
  await waitFor(async () => {
    try {
      return await driver.executeScript("return document.readyState === 'complete' && !!window.__MARPLUNE__");
    } catch (error) {
      if (error?.name === "NoSuchSessionError") throw error;
      return false;  // between documents
    }
  }, "the page to load");
}

// Runs `body` in the page as an async function of `args`; its result or its rejection text comes back.
export async function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     (${body})(...args).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    ...args,
  );
}

// An invoke through the page's bridge: { value } or { error }.
export function invoke(driver, command, args) {
  return inPage(driver, "(command, args) => window.__MARPLUNE__.invoke(command, args)", command, args ?? {});
}

// The queen's MCP server status once it is bound: { port, ... }.
export function queenMcpStatus(driver) {
  return waitFor(async () => {
    const reply = await invoke(driver, "get_queen_mcp_status", {});
    return reply.value?.port > 0 ? reply.value : null;
  }, "the MCP server to bind");
}

/** Whether a process of this pid exists (a zombie counts). */
export const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** The parent's pid, from /proc. */
export const parentOf = (pid) => Number(readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[1]);

// Polls `condition` until it gives a truthy value, which it returns; `what` names the condition in
// the error a hang ends with. Tests keep the hang bound; a benchmark whose work itself runs longer
// (a flood of gigabytes) gives its own.
export async function waitFor(condition, what, limitMs = HANG_LIMIT_MS) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${limitMs} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// A project folder of its own with a quab.yml holding `bees` ({ name: config }). Every text is
// written as a JSON string, which is also a YAML double-quoted scalar.
export function makeProject(name, bees) {
  const folder = mkdtempSync(path.join(tmpdir(), "marplune-e2e-project-"));
  const lines = [`name: ${JSON.stringify(name)}`, "bees:"];
  for (const [beeName, config] of Object.entries(bees)) {
    lines.push(`  ${JSON.stringify(beeName)}:`);
    for (const [key, value] of Object.entries(config)) lines.push(`    ${key}: ${JSON.stringify(value)}`);
  }
  writeFileSync(path.join(folder, "quab.yml"), lines.join("\n") + "\n");
  return { folder, configPath: path.join(folder, "quab.yml"), remove: () => rmSync(folder, { recursive: true, force: true }) };
}

// Settings with one workspace holding the given quab.yml paths.
export function workspaceSettings(configPaths) {
  return {
    workspaces: [{ id: "e2e", name: "E2E", projectPaths: configPaths }],
    activeWorkspaceId: "e2e",
    openProjectPaths: configPaths,
  };
}

// The visible rows of a bee's terminal, as text (the DOM renderer keeps one element per row).
export function terminalText(driver, beeSuffix) {
  return driver.executeScript(
    `const rows = document.querySelector('.quab-terminal-view[data-bee-id$="' + arguments[0] + '"] .xterm-rows');
     return rows ? Array.from(rows.children, (row) => row.textContent).join("\\n") : "";`,
    `/${beeSuffix}`,
  );
}

// Clicks a bee's sidebar row (its id ends in "/" + name) and waits until its terminal is the one shown.
export async function showBee(driver, name) {
  const row = await waitFor(
    async () => (await driver.findElements({ css: `.quab-bee-row[data-bee-id$="/${name}"]` }))[0],
    `the sidebar row of ${name}`,
  );
  await row.click();
  await waitFor(
    () => driver.executeScript(
      `return !!document.querySelector('.quab-terminal-slot--visible .quab-terminal-view[data-bee-id$="/' + arguments[0] + '"]')`,
      name,
    ),
    `${name}'s terminal to show`,
  );
}
