// A checkout has no time limit (cut off half-way it leaves index.lock behind and the work tree
// half written), so it must hold nothing else up: here git's smudge filter holds one until the
// test lets it go. Meanwhile the page's kill_bee answers, and SIGTERM ends the program at once;
// the checkout, not killed, finishes on its own and leaves the repository clean.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { alive, inPage, invoke, launch, parentOf, waitFor } from "./harness.js";

// On "main", with branch "other" whose a.dat goes through the filter "held" once it is set.
function heldCheckoutRepository() {
  const repo = mkdtempSync(path.join(tmpdir(), "marplune-e2e-checkout-"));
  const gates = mkdtempSync(path.join(tmpdir(), "marplune-e2e-gates-"));
  const env = {
    ...process.env,
    GIT_CONFIG_GLOBAL: "/dev/null",
    GIT_CONFIG_NOSYSTEM: "1",
    GIT_AUTHOR_NAME: "Test",
    GIT_AUTHOR_EMAIL: "test@example.com",
    GIT_COMMITTER_NAME: "Test",
    GIT_COMMITTER_EMAIL: "test@example.com",
  };
  const git = (...args) => execFileSync("git", args, { cwd: repo, env }).toString();
  git("init", "-q", "-b", "main");
  writeFileSync(path.join(repo, ".gitattributes"), "*.dat filter=held\n");
  writeFileSync(path.join(repo, "a.dat"), "main\n");
  git("add", "-A");
  git("commit", "-q", "-m", "main");
  git("checkout", "-q", "-b", "other");
  writeFileSync(path.join(repo, "a.dat"), "other\n");
  git("commit", "-q", "-am", "other");
  git("checkout", "-q", "main");
  const started = path.join(gates, "started");
  const release = path.join(gates, "release");
  git("config", "filter.held.smudge", `touch '${started}'; while [ ! -e '${release}' ]; do sleep 0.05; done; cat`);
  git("config", "filter.held.clean", "cat");
  return {
    repo,
    git,
    started: () => existsSync(started),
    release: () => writeFileSync(release, "\n"),
    locked: () => existsSync(path.join(repo, ".git", "index.lock")),
    remove: () => {
      rmSync(repo, { recursive: true, force: true });
      rmSync(gates, { recursive: true, force: true });
    },
  };
}

async function spawnSleeper(driver, beeId) {
  const spawned = await invoke(driver, "spawn_bee", {
    beeId,
    name: beeId,
    config: { command: "sleep 300" },
    interactive: false,
    channel: "__CHANNEL__:1",
    projectDir: null,
  });
  assert.equal(spawned.error, undefined);
  return spawned.value.pid;
}

test("a held checkout holds up neither kill_bee nor the quit, and finishes clean on its own", async () => {
  const held = heldCheckoutRepository();
  const app = await launch();
  try {
    const first = await spawnSleeper(app.driver, "e2e/first");
    const second = await spawnSleeper(app.driver, "e2e/second");
    const program = parentOf(first);

    await inPage(
      app.driver,
      `async (dir) => {
         window.__checkout = "running";
         window.__MARPLUNE__.invoke("switch_git_branch", { dir, branch: "other" }).then(
           () => (window.__checkout = "done"),
           (error) => (window.__checkout = String(error)),
         );
       }`,
      held.repo,
    );
    await waitFor(held.started, "the checkout to reach the filter");

    const killed = await invoke(app.driver, "kill_bee", { beeId: "e2e/first" });
    assert.equal(killed.error, undefined);
    await waitFor(() => !alive(first), "the killed bee to end");
    assert.equal(await app.driver.executeScript("return window.__checkout"), "running");

    process.kill(program, "SIGTERM");
    await waitFor(() => !alive(program), "the program to end while the checkout is held");
    await waitFor(() => !alive(second), "the other bee to end with the program");
    assert.ok(held.locked(), "the checkout was cut off, not left to finish");

    held.release();
    await waitFor(() => !held.locked() && held.git("rev-parse", "--abbrev-ref", "HEAD") === "other\n",
                  "the checkout to finish");
    assert.equal(held.git("status", "--porcelain"), "");
    assert.equal(readFileSync(path.join(held.repo, "a.dat"), "utf8"), "other\n");
  } finally {
    held.release();
    await app.close();
    held.remove();
  }
});
