// The changes panel's reply for a repository with a thousand modified files (megabytes of JSON)
// reaches the page whole, call after call: checked in the page against git's own diff and the
// known file list (length and SHA-256), and the program still answers afterwards. The UI process
// once crashed on the third such reply.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { inPage } from "./harness.js";
import { MiB, launchWithScratch, sha256, stillAnswers, summarize } from "./large_payloads.js";

let app;
let scratch;
let session;
before(async () => {
  session = await launchWithScratch([]);
  ({ app, scratch } = session);
});
after(async () => {
  await session?.close();
});

test("the changes of a repository with a thousand modified files arrive whole, call after call", async () => {
  const repo = path.join(scratch, "repo");
  const git = (...args) =>
    execFileSync("git", args, { cwd: repo, env: { ...process.env, HOME: app.home }, maxBuffer: 256 * MiB });
  const count = 1000;
  const name = (i) => `src/file-${String(i).padStart(5, "0")}.txt`;
  mkdirSync(path.join(repo, "src"), { recursive: true });
  // Long lines make a diff of megabytes out of few enough files for git to list quickly on a
  // loaded machine.
  const words = "a line long enough that a thousand files of it make a diff of megabytes ".repeat(4);
  const lines = (i, edited) =>
    [`one ${i} ${words}`, `two ${i}`, edited ? `THREE ${i} é ${words}` : `three ${i} ${words}`, `four ${i}`,
     edited ? `FIVE ${i} ${words}` : `five ${i} ${words}`].join("\n") + "\n";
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
    await stillAnswers(app.driver);
  }
});

