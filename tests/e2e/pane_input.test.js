// What reaches a bee from its terminal pane in the real window: a reload replays the bee's buffer
// without answering the old queries in it once more, and keys typed right after switching bees go
// to the bee now shown. Each bee keeps every byte it is sent, raw, in a file.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Key } from "selenium-webdriver";
import { inPage, launch, makeProject, showBee as showBeeIn, terminalText, waitFor, waitForPage, workspaceSettings } from "./harness.js";
import { beeFileText } from "./bee_files.js";

let app;
let project;
const fileText = (name) => beeFileText(project.folder, name);

before(async () => {
  project = makeProject("Input", {
    // Asks for the device attributes and the cursor position once, a second after it starts.
    alpha: {
      command: "stty raw -echo; sleep 1; printf 'A-ready\\033[c\\033[6n'; exec cat > alpha.bin",
      auto_start: true,
    },
    one: { command: "stty raw -echo; exec cat > one.bin", auto_start: true },
    two: { command: "stty raw -echo; exec cat > two.bin", auto_start: true },
    raw: { command: "stty raw -echo -iexten; exec cat > raw.bin", auto_start: true },
  });
  app = await launch({ settings: workspaceSettings([project.configPath]) });
});
after(async () => {
  await app?.close();
  project?.remove();
});

const showBee = (name) => showBeeIn(app.driver, name);

const typeIntoShownTerminal = async (text) => {
  const { driver } = app;
  await driver.findElement({ css: ".quab-terminal-slot--visible .quab-terminal-container" }).click();
  await driver.actions().sendKeys(text).perform();
};

// The widget parses written data later than the write; the replay's queries used to be answered
// again after the input was opened, so every reload fed the program a second set of answers.
test("a reload replays the buffer without answering its old queries again", async () => {
  const { driver } = app;
  await showBee("alpha");
  const answered = await waitFor(
    () => (/\x1b\[\?1;2c/.test(fileText("alpha.bin")) && /\x1b\[\d+;\d+R/.test(fileText("alpha.bin")) ? fileText("alpha.bin") : null),
    15_000,
    "the first answers",
  );
  await driver.navigate().refresh();
  await waitForPage(driver);
  await showBee("alpha");
  // Shown rows are drawn after the replay was parsed, so any answer to it has been sent by now;
  // the marker typed afterwards reaches the bee behind it.
  await waitFor(async () => /A-ready/.test(await terminalText(driver, "alpha")), 15_000, "the replayed buffer");
  await typeIntoShownTerminal("Z");
  await waitFor(() => fileText("alpha.bin").endsWith("Z"), 10_000, "the marker");
  assert.equal(JSON.stringify(fileText("alpha.bin")), JSON.stringify(`${answered}Z`));
});

test("keys typed at once after mod+N reach the bee it shows", async () => {
  const { driver } = app;
  await showBee("one");
  await driver.findElement({ css: ".quab-terminal-slot--visible .quab-terminal-container" }).click();
  // mod+N picks the project's Nth bee as the sidebar lists them.
  const rows = await driver.executeScript(
    "return Array.from(document.querySelectorAll('.quab-bee-row'), (row) => row.dataset.beeId)",
  );
  const digit = String(rows.findIndex((id) => id.endsWith("/two")) + 1);
  await driver.actions().keyDown(Key.CONTROL).sendKeys(digit).keyUp(Key.CONTROL).sendKeys("xy").perform();
  await waitFor(() => fileText("two.bin").includes("xy"), 10_000, "the keys in the second bee");
  assert.doesNotMatch(fileText("one.bin"), /[xy]/);
});

// The page hands a paste over as one write of bytes, which the bridge carries as Base64: every
// byte value must reach the bee as it was sent, in order.
test("a 64 KiB write from the page reaches the bee byte for byte", async () => {
  const { driver } = app;
  const size = 65536;
  const byteAt = (i) => (i * 7 + (i >> 8)) & 0xff;
  await waitFor(() => existsSync(path.join(project.folder, "raw.bin")), 15_000, "the raw bee");
  const rows = await driver.executeScript(
    "return Array.from(document.querySelectorAll('.quab-bee-row'), (row) => row.dataset.beeId)",
  );
  const written = await inPage(
    driver,
    `async (beeId, size) => {
       const data = new Uint8Array(size);
       for (let i = 0; i < size; i++) data[i] = (${byteAt.toString()})(i);
       return window.__MARPLUNE__.invoke("write_pty", { beeId, data });
     }`,
    rows.find((id) => id.endsWith("/raw")),
    size,
  );
  assert.deepEqual(written, { value: null });
  await waitFor(() => fileText("raw.bin").length >= size, 15_000, "the written bytes");
  const expected = Buffer.from(Array.from({ length: size }, (_, i) => byteAt(i)));
  assert.ok(Buffer.from(fileText("raw.bin"), "latin1").equals(expected), "the bee got other bytes than were sent");
});
