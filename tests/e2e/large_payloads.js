// What the tests of large replies and channel batches share: a program with a scratch folder,
// payloads whose every byte the test knows without asking the core, and page code that hands back
// only the length and SHA-256 of what arrived (carrying megabytes back through WebDriver would
// test WebDriver, not the bridge).
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { inPage, invoke, launch } from "./harness.js";

export const KiB = 1024;
export const MiB = 1024 * KiB;

// A running program and a scratch folder; `close` kills the named bees and removes both.
export async function launchWithScratch(beeIds) {
  const app = await launch();
  const scratch = mkdtempSync(path.join(tmpdir(), "marplune-e2e-large-"));
  return {
    app,
    scratch,
    async close() {
      for (const beeId of beeIds) await invoke(app.driver, "kill_bee", { beeId }).catch(() => {});
      await app.close();
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

export const sha256 = (data) => createHash("sha256").update(data).digest("hex");

// The length and SHA-256 (of its UTF-8) of the text the core's automation:sample_text builds,
// made here without the core: UTF-8 bytes, 64 Ki characters at a time.
const alphabet = [..."ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567", '"', "\\", "\u00e9", "\u20ac"].map(
  (character) => Buffer.from(character),
);
export function sampleTextSummary(length, seed) {
  const hash = createHash("sha256");
  const block = Buffer.alloc(65536 * 3);
  let x = seed >>> 0;
  for (let done = 0; done < length; ) {
    let used = 0;
    for (const end = Math.min(length, done + 65536); done < end; done += 1) {
      x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
      const bytes = alphabet[x >>> 26];
      for (let i = 0; i < bytes.length; i += 1) block[used++] = bytes[i];
    }
    hash.update(block.subarray(0, used));
  }
  return { length, sha256: hash.digest("hex") };
}

// Printable ASCII without line breaks, which a pseudo-terminal passes through unchanged.
export function printableBytes(length, seed) {
  const bytes = Buffer.alloc(length);
  let x = seed >>> 0;
  for (let i = 0; i < length; i += 1) {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    bytes[i] = 33 + ((x >>> 25) % 94);
  }
  return bytes;
}

// Page code: the length and SHA-256 of a text (as UTF-8), of an array of byte values or of bytes.
export const summarize = `async (value) => {
  const bytes = typeof value === "string" ? new TextEncoder().encode(value) : Uint8Array.from(value);
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return { length: value.length, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") };
}`;

// Calls `command` in the page and hands back only the summary of its reply.
export function summaryOf(driver, command, args) {
  return inPage(
    driver,
    `async (command, args) => (${summarize})(await window.__MARPLUNE__.invoke(command, args))`,
    command,
    args,
  );
}

export async function stillAnswers(driver) {
  const listed = await invoke(driver, "list_bees", {});
  assert.ok(Array.isArray(listed.value), JSON.stringify(listed));
}

// Each row's length `times` times in a row, a small call after each.
export async function checkSampleReplies(driver, rows, firstSeed) {
  let seed = firstSeed;
  for (const { length, times } of rows) {
    for (let i = 0; i < times; i += 1, seed += 1) {
      const got = await summaryOf(driver, "automation:sample_text", { length, seed });
      assert.deepEqual(got, { value: sampleTextSummary(length, seed) }, `${length} characters, seed ${seed}`);
      await stillAnswers(driver);
    }
  }
}

// A bee that writes `file` to channel `channelId` and then stays running.
export async function startCatBee(driver, beeId, file, channelId) {
  const spawned = await invoke(driver, "spawn_bee", {
    beeId,
    name: beeId.split("/").pop(),
    config: { command: `cat '${file}'; exec sleep 600` },
    interactive: false,
    channel: `__CHANNEL__:${channelId}`,
    projectDir: null,
  });
  assert.equal(spawned.value?.status, "running", JSON.stringify(spawned));
}
