// The page/core contracts that only the real window can show, each through the real native reply:
// the update check's reply reaches the page's question and the install goes by the offer's handle
// (the test serves the manifest from loopback, which only --automation accepts); a question
// shows the page's own button labels (the automation record lists the labels GTK holds); and
// channels of torn-down terminal connections are released on both sides.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { invoke, launch, makeProject, showBee, waitFor, workspaceSettings } from "./harness.js";

const scratch = mkdtempSync(path.join(tmpdir(), "marplune-e2e-contracts-"));
const boxesFile = path.join(scratch, "message-boxes.jsonl");
const boxes = () =>
  existsSync(boxesFile) ? readFileSync(boxesFile, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line)) : [];

// The update server: a manifest offering 9.9.9 for this platform, and the package it names.
const requests = [];
let server;
let updateEndpoint;
function startUpdateServer() {
  server = createServer((request, response) => {
    requests.push(request.url);
    const base = `http://127.0.0.1:${server.address().port}`;
    if (request.url === "/latest.json") {
      const platforms = Object.fromEntries(
        ["linux-x86_64", "linux-aarch64"].map((target) => [target, { url: `${base}/package.tar.gz`, signature: "" }]),
      );
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify({ version: "9.9.9", notes: "", pub_date: "", platforms }));
    } else {
      response.writeHead(200);
      response.end("package bytes");
    }
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      updateEndpoint = `http://127.0.0.1:${server.address().port}/latest.json`;
      resolve();
    }),
  );
}

function windowNamed(title) {
  try {
    const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    return execFileSync("xdotool", ["search", "--name", `^${escaped}$`]).toString().trim().split("\n")[0];
  } catch {
    return "";
  }
}

// Answers the GTK box titled `title` with a key: Return takes its default (accepting) button,
// Escape dismisses it.
async function answerBox(title, key) {
  const box = await waitFor(() => windowNamed(title), `the box "${title}"`);
  execFileSync("xdotool", ["windowfocus", "--sync", box]);
  execFileSync("xdotool", ["key", "--clearmodifiers", key]);
  await waitFor(() => windowNamed(title) === "", `the box "${title}" to close`);
}

const pressMod = (driver, key) =>
  driver.executeScript(
    `document.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], code: 'Key' + arguments[0].toUpperCase(), ctrlKey: true, bubbles: true }))`,
    key,
  );

let app;
let project;
before(async () => {
  await startUpdateServer();
  project = makeProject("Seams", { idle: { command: "echo idle", auto_start: false } });
  app = await launch({
    settings: workspaceSettings([project.configPath]),
    env: { MARPLUNE_AUTOMATION_MESSAGE_BOXES: boxesFile, MARPLUNE_AUTOMATION_UPDATE_ENDPOINT: updateEndpoint },
  });
});
after(async () => {
  await app?.close();
  server?.close();
  project?.remove();
  rmSync(scratch, { recursive: true, force: true });
});

// The check's reply once carried no handle, and the page threw such a reply away: no offer ever
// appeared. The question at start now shows the offered version, and accepting it installs by
// the handle, which is what fetches the package the offer named.
test("the update check's reply becomes the page's question, and Update installs the offered package", async () => {
  const offer = await waitFor(() => boxes().find((box) => box.title === "Update available"), "the update question");
  assert.equal(
    offer.text,
    "Marplune 9.9.9 is available. You're currently on 0.15.2.\n\nWould you like to download and install it?",
  );
  assert.deepEqual(offer.buttons, ["Later", "Update"]);
  await answerBox("Update available", "Return");
  await waitFor(() => requests.includes("/package.tar.gz"), "the package download");
});

// The native box once had no label fields, so every question showed "No" and "Yes".
test("a question shows the page's own button labels", async () => {
  const { driver } = app;
  await showBee(driver, "idle");
  const before = boxes().length;
  await pressMod(driver, "w");
  const question = await waitFor(() => boxes().slice(before).find((box) => box.title === "Remove command?"), "the remove question");
  assert.deepEqual(question.buttons, ["Cancel", "Remove"]);
  await answerBox("Remove command?", "Escape");
  assert.equal((await driver.findElements({ css: '.quab-bee-row[data-bee-id$="/idle"]' })).length, 1);
});

// Each spawn left its channel registered in the page, the handler keeping the disposed widget
// reachable; the core drops its sender once the bee is gone.
test("fifty terminals opened and closed leave no channel registered on either side", async () => {
  const { driver } = app;
  const pageChannels = () => driver.executeScript("return window.__MARPLUNE_CHANNEL_COUNT__ ?? -1");
  const coreChannels = async () => (await invoke(driver, "automation:channel_count", {})).value;
  const running = async () => ((await invoke(driver, "list_bees", {})).value ?? []).filter((bee) => bee.status === "running");
  for (let cycle = 0; cycle < 50; cycle += 1) {
    await pressMod(driver, "t");
    const terminal = await waitFor(async () => (await running())[0], `terminal ${cycle} to run`);
    // A terminal whose shell runs asks before it closes.
    await pressMod(driver, "w");
    await answerBox("Close terminal?", "Return");
    await waitFor(async () => !(await running()).some((bee) => bee.id === terminal.id), `terminal ${cycle} to end`);
  }
  await waitFor(async () => (await pageChannels()) === 0, "the page to release its channels");
  await waitFor(async () => (await coreChannels()) === 0, "the core to release its channels");
});
