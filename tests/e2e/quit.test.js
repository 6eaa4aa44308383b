// Closing the window while a bee runs asks "Quit Marplune?"; Cancel keeps everything, OK ends the
// program and leaves no bee process behind. The box is a real GTK dialog, answered with xdotool.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test } from "node:test";
import { alive, invoke, launch, parentOf, waitFor } from "./harness.js";

async function quitBox() {
  return waitFor(
    () => {
      try {
        return execFileSync("xdotool", ["search", "--name", "^Quit Marplune\\?$"]).toString().trim().split("\n")[0];
      } catch {
        return "";
      }
    },
    "the quit box",
  );
}

function answer(box, key) {
  execFileSync("xdotool", ["windowfocus", "--sync", box]);
  execFileSync("xdotool", ["key", "--clearmodifiers", key]);
}

async function withSleeper(body) {
  const app = await launch();
  try {
    const spawned = await invoke(app.driver, "spawn_bee", {
      beeId: "e2e/sleeper",
      name: "sleeper",
      config: { command: "sleep 300" },
      interactive: false,
      channel: "__CHANNEL__:1",
      projectDir: null,
    });
    const bee = spawned.value.pid;
    const program = parentOf(bee);
    assert.ok(alive(bee) && alive(program));
    await body(app, bee, program);
  } finally {
    await app.close();
  }
}

// After its window-close command the driver counts the window as gone, so each answer gets a
// program of its own.
test("Cancel in the quit box keeps the program and its running bee", async () => {
  await withSleeper(async (app, bee, program) => {
    await app.driver.close();
    answer(await quitBox(), "Escape");
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.ok(alive(bee), "Cancel keeps the bee");
    assert.ok(alive(program), "Cancel keeps the program");
  });
});

test("OK in the quit box ends the program and leaves no bee process behind", async () => {
  await withSleeper(async (app, bee, program) => {
    await app.driver.close();
    answer(await quitBox(), "Return");
    await waitFor(() => !alive(program), "the program to end");
    await waitFor(() => !alive(bee), "the bee to end");
  });
});

test("SIGTERM takes the exit path: the program ends and kills its bees", async () => {
  await withSleeper(async (_app, bee, program) => {
    process.kill(program, "SIGTERM");
    await waitFor(() => !alive(program), "the program to end");
    await waitFor(() => !alive(bee), "the bee to end");
  });
});
