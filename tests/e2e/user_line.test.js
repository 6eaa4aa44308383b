// The program harms nothing it did not start and hands the user's programs the user's environment.
// It is started here the way a user starts it from a shell that a bee of a killed instance left:
// its parent (WebKitWebDriver) carries that instance's marks. The killed instance's record names
// one bee root still running, which the start must kill; a daemon of that instance that made a
// session of its own, and the parent, must live on. A link then opens in a stand-in handler,
// which records the environment it was given and must be reaped once it ends.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { invoke, launch, waitFor } from "./harness.js";

const deadTag = "0dead0e2e0";
const deadMarks = { MARPLUNE_INSTANCE: deadTag, MARPLUNE_BEE_ID: "dead/bee", MARPLUNE_PORT: "1" };

// The start time (clock ticks after boot) of a process, which with its pid names it.
function startTime(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19];
}

// A process in a session of its own (Node's detached start calls setsid), carrying the dead marks.
function startLeftover(seconds) {
  const child = spawn("sleep", [String(seconds)], {
    detached: true,
    stdio: "ignore",
    env: { ...process.env, ...deadMarks },
  });
  const ended = new Promise((resolve) => child.once("exit", (code, signal) => resolve(signal ?? code)));
  return { child, ended };
}

const environmentOf = (file) =>
  new Map(
    readFileSync(file, "utf8")
      .split("\n")
      .filter((line) => line.includes("="))
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );

let app;
let home;
let root;
let daemon;
before(async () => {
  home = mkdtempSync(path.join(tmpdir(), "marplune-e2e-home-"));
  root = startLeftover(600);
  daemon = startLeftover(601);
  mkdirSync(path.join(home, ".marplune", "instances"), { recursive: true });
  writeFileSync(
    path.join(home, ".marplune", "instances", `${deadTag}.lock`),
    `${root.child.pid} ${startTime(root.child.pid)}\n`,
  );
  // The stand-in handler of https links: it writes the environment it got, then its pid, and ends.
  const handler = path.join(home, "handler.sh");
  writeFileSync(handler, `#!/bin/sh\nenv > "${home}/link-env.tmp"\nmv "${home}/link-env.tmp" "${home}/link-env"\necho $$ > "${home}/link-pid"\n`);
  chmodSync(handler, 0o755);
  mkdirSync(path.join(home, ".local", "share", "applications"), { recursive: true });
  writeFileSync(
    path.join(home, ".local", "share", "applications", "marplune-e2e-handler.desktop"),
    `[Desktop Entry]\nType=Application\nName=Stand-in\nExec=${handler} %u\nMimeType=x-scheme-handler/https;\n`,
  );
  mkdirSync(path.join(home, ".config"), { recursive: true });
  writeFileSync(
    path.join(home, ".config", "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=marplune-e2e-handler.desktop\n",
  );
  app = await launch({
    home,
    env: {
      ...deadMarks,
      XDG_CONFIG_HOME: path.join(home, ".config"),
      XDG_DATA_HOME: path.join(home, ".local", "share"),
    },
  });
});
after(async () => {
  await invoke(app.driver, "kill_bee", { beeId: "e2e/env" }).catch(() => {});
  await app?.close();
  root.child.kill("SIGKILL");
  daemon.child.kill("SIGKILL");
  rmSync(home, { recursive: true, force: true });
});

test("a start from a killed instance's shell kills only what is left under its roots, and keeps its parent", async () => {
  assert.equal(await root.ended, "SIGKILL");
  assert.equal(daemon.child.exitCode, null);
  assert.equal(daemon.child.signalCode, null);
  // The parent carrying the marks still serves the session.
  assert.equal(typeof (await app.driver.getTitle()), "string");
});

test("a bee gets this instance's marks, not the inherited ones", async () => {
  const output = path.join(home, "bee-env");
  const spawned = await invoke(app.driver, "spawn_bee", {
    beeId: "e2e/env",
    name: "env",
    config: { command: `env > "${output}.tmp"; mv "${output}.tmp" "${output}"` },
    interactive: false,
    channel: "__CHANNEL__:3",
    projectDir: null,
  });
  assert.equal(spawned.value?.status, "running", JSON.stringify(spawned));
  await waitFor(() => existsSync(output), "the bee's environment");
  const seen = environmentOf(output);
  assert.equal(seen.get("MARPLUNE_BEE_ID"), "e2e/env");
  assert.match(seen.get("MARPLUNE_INSTANCE") ?? "", /^[0-9a-z]+$/);
  assert.notEqual(seen.get("MARPLUNE_INSTANCE"), deadTag);
  assert.notEqual(seen.get("MARPLUNE_PORT"), "1");
});

test("a link opens in its handler with the user's environment, and the handler is reaped when it ends", async () => {
  assert.deepEqual(await invoke(app.driver, "plugin:shell|open", { path: "https://example.test/page" }), { value: null });
  await waitFor(() => existsSync(path.join(home, "link-pid")), "the link's handler");
  const seen = environmentOf(path.join(home, "link-env"));
  assert.deepEqual([...seen.keys()].filter((name) => name.startsWith("JSC_")), []);
  for (const name of Object.keys(deadMarks)) assert.equal(seen.has(name), false, name);
  assert.equal(seen.get("HOME"), home);
  // GIO starts the handler through a double fork, so it ends as a child the program was handed.
  const handler = readFileSync(path.join(home, "link-pid"), "utf8").trim();
  await waitFor(() => !existsSync(`/proc/${handler}`), "the ended handler to be reaped");
});
