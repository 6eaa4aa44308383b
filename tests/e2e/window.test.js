// The real window: the embedded page loads under its policy, and the page reaches the core and back.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { invoke, inPage, launch, queenMcpStatus, waitFor } from "./harness.js";

let app;
before(async () => {
  app = await launch();
});
after(async () => {
  await app?.close();
});

test("the embedded page loads with no policy violation", async () => {
  const { driver } = app;
  await waitFor(async () => (await driver.executeScript("return document.readyState")) === "complete", "the page to load");
  assert.equal(await driver.getTitle(), "Marplune");
  assert.match(await driver.getCurrentUrl(), /^marplune:\/\/localhost\/index\.html$/);
  const root = await driver.executeScript("return document.getElementById('root') !== null");
  assert.equal(root, true);
  // Module scripts ran (React rendered into #root) and nothing was refused by the policy.
  await waitFor(async () => driver.executeScript("return document.getElementById('root').childElementCount > 0"), "the page to render");
  assert.doesNotMatch(app.output(), /Refused to|Content Security Policy/);
});

test("the policy refuses inline script, and the refusal shows where the first test looked", async () => {
  const { driver } = app;
  await driver.executeScript(`
    window.__inlineRan = false;
    const script = document.createElement("script");
    script.textContent = "window.__inlineRan = true";
    document.head.appendChild(script);`);
  await waitFor(() => /Refused to execute/.test(app.output()), "the policy's console report");
  assert.equal(await driver.executeScript("return window.__inlineRan"), false);
});

test("an invoke round trip returns the command's result or its error text", async () => {
  const { driver } = app;
  const cases = [
    { command: "set_token_tracking_enabled", args: { enabled: false }, expect: { value: null } },
    {
      command: "set_token_tracking_enabled",
      args: {},
      expect: {
        error:
          "invalid args `enabled` for command `set_token_tracking_enabled`: command set_token_tracking_enabled " +
          "missing required key enabled",
      },
    },
    { command: "Load_settings", args: {}, expect: { error: "Command Load_settings not found" } },
    { command: "get_bee_status", args: { beeId: "nobody" }, expect: { error: "Process not found: nobody" } },
    { command: "list_bees", args: {}, expect: { value: [] } },
    // Through the window's clipboard, on the main loop; nothing has been copied under this X server.
    { command: "read_clipboard_text", args: {}, expect: { value: "" } },
  ];
  for (const { command, args, expect } of cases) {
    assert.deepEqual(await invoke(driver, command, args), expect, command);
  }
});

test("plugin calls pass the permission gate or report its refusal", async () => {
  const { driver } = app;
  assert.deepEqual(await invoke(driver, "plugin:window|set_title", { title: "Marplune test" }), { value: null });
  assert.deepEqual(await invoke(driver, "plugin:window|maximize", {}), {
    error: "Command plugin:window|maximize not allowed by ACL",
  });
  assert.deepEqual(await invoke(driver, "plugin:shell|execute", {}), {
    error: "Command plugin:shell|execute not allowed by ACL",
  });
  const refusedOpen = await invoke(driver, "plugin:shell|open", { path: "file:///etc/passwd" });
  assert.match(refusedOpen.error, /^Refused to open/);
});

test("an event emitted by the core reaches a page listener", async () => {
  const { driver } = app;
  const received = await inPage(
    driver,
    `async () => {
      const seen = new Promise((resolve) => {
        const stop = window.__MARPLUNE__.subscribe({
          event(name, payload) {
            if (name === "bee:status:e2e/ghost") { stop(); resolve(payload); }
          },
        });
      });
      await window.__MARPLUNE__.invoke("kill_bee", { beeId: "e2e/ghost" });
      return seen;
    }`,
  );
  assert.deepEqual(received, { value: { beeId: "e2e/ghost", status: "stopped", exitCode: null } });
});

test("the queen's MCP server is bound and registered in the program's home", async () => {
  const { driver } = app;
  const status = await queenMcpStatus(driver);
  const { readFileSync } = await import("node:fs");
  const claude = JSON.parse(readFileSync(`${app.home}/.claude.json`, "utf8"));
  assert.equal(claude.mcpServers.marplune.url, `http://localhost:${status.port}/sse`);
});
