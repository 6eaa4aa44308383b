// The window opens at the size it had when the program last ended, kept in the data folder; a kept
// size the screen cannot hold is fitted to it (the test's screen is 1600 by 1000).
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, test } from "node:test";
import { launch, waitFor } from "./harness.js";

const home = mkdtempSync(path.join(tmpdir(), "marplune-e2e-window-"));
const kept = path.join(home, ".marplune", "window.json");
after(() => rmSync(home, { recursive: true, force: true }));

async function sizeAtStart() {
  const app = await launch({ home });
  try {
    const { width, height } = await app.driver.manage().window().getRect();
    return { app, width, height };
  } catch (error) {
    await app.close();
    throw error;
  }
}

test("the window opens at its last size, and a kept size larger than the screen is fitted to it", async () => {
  const first = await sizeAtStart();
  let resized;
  try {
    await first.app.driver.manage().window().setRect({ width: first.width + 200, height: first.height + 160 });
    resized = await waitFor(async () => {
      const rect = await first.app.driver.manage().window().getRect();
      return rect.width === first.width + 200 && rect.height === first.height + 160 ? rect : null;
    }, "the resize");
  } finally {
    await first.app.close();
  }
  assert.deepEqual(JSON.parse(readFileSync(kept, "utf8")), {
    width: resized.width,
    height: resized.height,
    maximized: false,
  });

  const second = await sizeAtStart();
  await second.app.close();
  assert.deepEqual({ width: second.width, height: second.height }, { width: resized.width, height: resized.height });

  writeFileSync(kept, JSON.stringify({ width: 100000, height: 100000, maximized: false }));
  const third = await sizeAtStart();
  await third.app.close();
  assert.ok(third.width <= 1600 && third.height <= 1000, `${third.width} by ${third.height}`);
});
