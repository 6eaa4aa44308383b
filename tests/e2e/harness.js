// Drives the real program under Xvfb through WebKitWebDriver. The program runs with --automation,
// which lets the driver take over its one window. DISPLAY must name a running X server (scripts/test
// starts Xvfb); MARPLUNE_BINARY names the program (default: build/marplune of this checkout).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { createServer } from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Builder } from "selenium-webdriver";

const here = path.dirname(fileURLToPath(import.meta.url));
export const binary = process.env.MARPLUNE_BINARY ?? path.resolve(here, "../../build/marplune");

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForDriver(url, deadline) {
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

// One driver and one program; `output()` is everything the program and the driver wrote, which
// holds the page's console (CSP reports included). The program gets a home folder of its own, so
// its settings and the agent-tool files it writes at start stay out of the real one.
export async function launch() {
  const port = await freePort();
  const home = mkdtempSync(path.join(tmpdir(), "marplune-e2e-home-"));
  let output = "";
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, NO_AT_BRIDGE: "1", HOME: home, USERPROFILE: home },
  });
  driverProcess.stdout.on("data", (chunk) => (output += chunk));
  driverProcess.stderr.on("data", (chunk) => (output += chunk));
  const url = `http://127.0.0.1:${port}`;
  await waitForDriver(url, Date.now() + 10_000);

  const driver = await new Builder()
    .usingServer(url)
    .withCapabilities({
      // The name the program gives its automation session.
      browserName: "marplune",
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    })
    .build();
  await driver.manage().setTimeouts({ script: 20_000, pageLoad: 20_000 });

  await waitForPage(driver);

  const exited = new Promise((resolve) => driverProcess.once("exit", resolve));
  return {
    driver,
    output: () => output,
    home,
    async close() {
      try {
        await driver.quit();
      } catch {
        // the program may already have ended
      }
      driverProcess.kill("SIGTERM");
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// The page shell has loaded and its bridge is in place.
export async function waitForPage(driver) {
  await waitFor(async () => {
    try {
      return await driver.executeScript("return document.readyState === 'complete' && !!window.__MARPLUNE__");
    } catch {
      return false;  // between documents
    }
  }, 20_000, "the page to load");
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

export async function waitFor(condition, limitMs = 10_000, what = "condition") {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
