// Replies and channel batches of any size reach the page whole. Every large reply is checked in
// the page byte for byte (its length and SHA-256 against what the test computes on its own), each
// size is asked for several times in a row between small calls (the UI process once crashed on
// the third large reply), and the program must still answer afterwards.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { inPage, invoke, launch, waitFor } from "./harness.js";

const KiB = 1024;
const MiB = 1024 * KiB;

let app;
let scratch;
before(async () => {
  app = await launch();
  // A 64 MiB reply takes a while to build, carry and hash on a loaded machine.
  await app.driver.manage().setTimeouts({ script: 110_000 });
  scratch = mkdtempSync(path.join(tmpdir(), "marplune-e2e-large-"));
});
after(async () => {
  for (const beeId of ["e2e/full-buffer", "e2e/flood"]) await invoke(app.driver, "kill_bee", { beeId }).catch(() => {});
  await app?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const sha256 = (data) => createHash("sha256").update(data).digest("hex");

// The same text the core's automation:sample_text builds.
const alphabet = [..."ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567", '"', "\\", "\u00e9", "\u20ac"];
function sampleText(length, seed) {
  const pieces = [];
  let x = seed >>> 0;
  for (let done = 0; done < length; ) {
    const piece = [];
    for (const end = Math.min(length, done + 65536); done < end; done += 1) {
      x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
      piece.push(alphabet[x >>> 26]);
    }
    pieces.push(piece.join(""));
  }
  return pieces.join("");
}

// Printable ASCII without line breaks, which a pseudo-terminal passes through unchanged.
function printableBytes(length, seed) {
  const bytes = Buffer.alloc(length);
  let x = seed >>> 0;
  for (let i = 0; i < length; i += 1) {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    bytes[i] = 33 + (x >>> 25) % 94;
  }
  return bytes;
}

// Page code: the length and SHA-256 of a text (as UTF-8) or of an array of byte values.
const summarize = `async (value) => {
  const bytes = typeof value === "string" ? new TextEncoder().encode(value) : Uint8Array.from(value);
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return { length: value.length, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") };
}`;

// Calls `command` in the page and hands back only the summary of `pick(reply)`.
function summaryOf(command, args, pick = "(reply) => reply") {
  return inPage(
    app.driver,
    `async (command, args) => {
       const reply = await window.__MARPLUNE__.invoke(command, args);
       return (${summarize})((${pick})(reply));
     }`,
    command,
    args,
  );
}

async function stillAnswers() {
  const listed = await invoke(app.driver, "list_bees", {});
  assert.ok(Array.isArray(listed.value), JSON.stringify(listed));
}

async function checkSampleReplies(rows, firstSeed) {
  let seed = firstSeed;
  for (const { length, times } of rows) {
    for (let i = 0; i < times; i += 1, seed += 1) {
      const expected = sampleText(length, seed);
      const got = await summaryOf("automation:sample_text", { length, seed });
      assert.deepEqual(got, { value: { length, sha256: sha256(expected) } }, `${length} characters, seed ${seed}`);
      await stillAnswers();
    }
  }
}

test("replies from 1 KiB to 16 MiB arrive whole, several in a row between small calls", async () => {
  await checkSampleReplies(
    [
      { length: 1 * KiB, times: 3 },
      { length: 256 * KiB, times: 3 },
      { length: 1 * MiB, times: 4 },
      { length: 4 * MiB, times: 3 },
      { length: 16 * MiB, times: 3 },
    ],
    1,
  );
});

test("a 64 MiB reply arrives whole", async () => {
  await checkSampleReplies([{ length: 64 * MiB, times: 1 }], 100);
});

test("a full output buffer comes back whole from attach_channel, call after call", async () => {
  const written = printableBytes(400_000, 7);
  const file = path.join(scratch, "output.txt");
  writeFileSync(file, written);
  // The bee's stream, counted in the page, tells when all of it is in the buffer.
  await inPage(
    app.driver,
    `async (id) => {
       window.__e2eCounted = 0;
       window.__MARPLUNE__.subscribe({ channel(batch) {
         for (const [channel, , base64] of batch) if (channel === id) window.__e2eCounted += atob(base64).length;
       } });
     }`,
    900001,
  );
  const spawned = await invoke(app.driver, "spawn_bee", {
    beeId: "e2e/full-buffer",
    name: "full-buffer",
    config: { command: `cat '${file}'; exec sleep 600` },
    interactive: false,
    channel: "__CHANNEL__:900001",
  });
  assert.equal(spawned.value?.status, "running", JSON.stringify(spawned));
  await waitFor(
    async () => (await app.driver.executeScript("return window.__e2eCounted")) >= written.length,
    30_000,
    "the bee's whole output",
  );

  const buffered = { length: 262144, sha256: sha256(written.subarray(written.length - 262144)) };
  for (let i = 0; i < 10; i += 1) {
    const got = await summaryOf("attach_channel", { beeId: "e2e/full-buffer", channel: "__CHANNEL__:900003" });
    assert.deepEqual(got, { value: buffered }, `attach ${i + 1}`);
    const status = await invoke(app.driver, "get_bee_status", { beeId: "e2e/full-buffer" });
    assert.equal(status.value?.status, "running", JSON.stringify(status));
  }
  assert.deepEqual(await invoke(app.driver, "kill_bee", { beeId: "e2e/full-buffer" }), { value: null });
});

test("the changes of a repository with thousands of modified files arrive whole, call after call", async () => {
  const repo = path.join(scratch, "repo");
  const git = (...args) =>
    execFileSync("git", args, { cwd: repo, env: { ...process.env, HOME: app.home }, maxBuffer: 256 * MiB });
  const count = 4000;
  const name = (i) => `src/file-${String(i).padStart(5, "0")}.txt`;
  mkdirSync(path.join(repo, "src"), { recursive: true });
  const lines = (i, edited) =>
    [`one ${i}`, `two ${i}`, edited ? `THREE ${i} é` : `three ${i}`, `four ${i}`, edited ? `FIVE ${i}` : `five ${i}`]
      .join("\n") + "\n";
  for (let i = 0; i < count; i += 1) writeFileSync(path.join(repo, name(i)), lines(i, false));
  git("init", "-q");
  git("add", "-A");
  git("-c", "user.name=e2e", "-c", "user.email=e2e@example.invalid", "commit", "-q", "-m", "start");
  for (let i = 0; i < count; i += 1) writeFileSync(path.join(repo, name(i)), lines(i, true));

  const diff = git("diff", "HEAD");
  assert.ok(diff.length > 1 * MiB, `the diff is only ${diff.length} bytes`);
  const files = Array.from({ length: count }, (_, i) => `${name(i)} modified 2 2`).join("\n");
  const expected = {
    value: {
      files: { length: files.length, sha256: sha256(files) },
      diff: { length: diff.toString().length, sha256: sha256(diff) },
      totals: [2 * count, 2 * count, true],
    },
  };
  for (let i = 0; i < 3; i += 1) {
    const got = await inPage(
      app.driver,
      `async (dir) => {
         const summary = ${summarize};
         const changes = await window.__MARPLUNE__.invoke("get_git_changes", { dir });
         const files = changes.files.map((f) => [f.path, f.status, f.insertions, f.deletions].join(" ")).join("\\n");
         return { files: await summary(files), diff: await summary(changes.diff),
                  totals: [changes.totalInsertions, changes.totalDeletions, changes.hasChanges] };
       }`,
      repo,
    );
    assert.deepEqual(got, expected, `call ${i + 1}`);
    await stillAnswers();
  }
});

test("a burst of large channel batches arrives whole and in order", async () => {
  const flood = printableBytes(32 * MiB, 11);
  const file = path.join(scratch, "flood.txt");
  writeFileSync(file, flood);
  await inPage(
    app.driver,
    `async (id) => {
       const state = (window.__e2eFlood = { chunks: [], bytes: 0, next: 0, outOfOrder: 0, batches: 0 });
       window.__MARPLUNE__.subscribe({ channel(batch) {
         state.batches += 1;
         for (const [channel, index, base64] of batch) {
           if (channel !== id) continue;
           if (index !== state.next) state.outOfOrder += 1;
           state.next = index + 1;
           const text = atob(base64);
           const bytes = new Uint8Array(text.length);
           for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
           state.chunks.push(bytes);
           state.bytes += bytes.length;
         }
       } });
     }`,
    900002,
  );
  const spawned = await invoke(app.driver, "spawn_bee", {
    beeId: "e2e/flood",
    name: "flood",
    config: { command: `cat '${file}'; exec sleep 600` },
    interactive: false,
    channel: "__CHANNEL__:900002",
  });
  assert.equal(spawned.value?.status, "running", JSON.stringify(spawned));
  await waitFor(
    async () => (await app.driver.executeScript("return window.__e2eFlood.bytes")) >= flood.length,
    100_000,
    "the whole flood in the page",
  );
  const got = await inPage(
    app.driver,
    `async () => {
       const state = window.__e2eFlood;
       const all = new Uint8Array(state.bytes);
       let at = 0;
       for (const chunk of state.chunks) { all.set(chunk, at); at += chunk.length; }
       const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", all));
       return { bytes: state.bytes, outOfOrder: state.outOfOrder,
                sha256: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") };
     }`,
  );
  assert.deepEqual(got, { value: { bytes: flood.length, outOfOrder: 0, sha256: sha256(flood) } });
  const status = await invoke(app.driver, "get_bee_status", { beeId: "e2e/flood" });
  assert.equal(status.value?.status, "running", JSON.stringify(status));
  assert.deepEqual(await invoke(app.driver, "kill_bee", { beeId: "e2e/flood" }), { value: null });
});
