// The project and workspace dialogs in the real window: a first start goes through the workspace
// onboarding; a folder without quab.yml, chosen in the real GTK folder chooser (answered with
// xdotool), brings up the set-up dialog with the stack the core detects; Create writes the file,
// the core reads it back, and the project's bees appear in the sidebar; a quab.yml that fails to
// load is replaced only once the user has said so.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { invoke, launch, waitFor } from "./harness.js";

let app;
let fixture;
before(async () => {
  // A folder as a developer would open it: an npm project with a compose file, no quab.yml.
  fixture = mkdtempSync(path.join(tmpdir(), "marplune-e2e-shop-"));
  writeFileSync(path.join(fixture, "package.json"), JSON.stringify({ name: "shop", scripts: { dev: "vite" } }));
  writeFileSync(path.join(fixture, "docker-compose.yml"), "services: {}\n");
  app = await launch();
});
after(async () => {
  await app?.close();
  if (fixture) rmSync(fixture, { recursive: true, force: true });
});

const textOf = (text) => By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`);

async function visible(by, what) {
  return waitFor(async () => (await app.driver.findElements(by))[0], what);
}

async function gone(by, what) {
  await waitFor(async () => (await app.driver.findElements(by)).length === 0, what);
}

async function savedSettings() {
  const reply = await invoke(app.driver, "load_settings", {});
  return reply.value === undefined ? null : JSON.parse(reply.value);
}

function chooserWindow(title) {
  try {
    return execFileSync("xdotool", ["search", "--name", `^${title}$`]).toString().trim().split("\n")[0];
  } catch {
    return "";
  }
}

// Ctrl+O as the document-wide shortcut sees it; the folder chooser it opens is the real one.
async function openFolder(folder) {
  await app.driver.executeScript(
    "document.dispatchEvent(new KeyboardEvent('keydown', { key: 'o', code: 'KeyO', ctrlKey: true, bubbles: true }))",
  );
  const chooser = await waitFor(() => chooserWindow("Open Quab Project"), "the folder chooser");
  execFileSync("xdotool", ["windowfocus", "--sync", chooser]);
  // The chooser opens on its recent files, where a typed location cannot be chosen: go to a
  // folder first, then type the folder's path into the location field and accept it.
  for (const keys of [
    ["key", "--clearmodifiers", "alt+Home"],
    ["key", "--clearmodifiers", "ctrl+l"],
    ["type", "--delay", "20", `${folder}/`],
    ["key", "--clearmodifiers", "Return"],
  ]) {
    execFileSync("xdotool", keys);
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
}

test("a first start goes through the workspace onboarding", async () => {
  const title = textOf("Create your first workspace");
  await visible(title, "the onboarding dialog");
  const field = await app.driver.findElement(By.css("input[placeholder='e.g., Work, Personal, Side Projects']"));
  await field.sendKeys("Work", Key.ENTER);
  await gone(title, "the onboarding dialog to close");

  // The settings document follows half a second later.
  const settings = await waitFor(async () => {
    const saved = await savedSettings();
    return saved?.workspaces?.length === 1 ? saved : null;
  }, "the new workspace in settings.json");
  assert.equal(settings.workspaces[0].name, "Work");
  assert.match(settings.workspaces[0].id, /^work-\d+$/);
  assert.equal(settings.activeWorkspaceId, settings.workspaces[0].id);
});

test("a folder without quab.yml is set up from its detected stack, written, read back and opened", async () => {
  const { driver } = app;
  await openFolder(fixture);

  await visible(textOf("Set up project"), "the set-up dialog");
  const name = await driver.findElement(By.xpath("//label[.//*[normalize-space(text())='Display name']]//input"));
  assert.equal(await name.getAttribute("value"), path.basename(fixture));
  const proposals = await driver.findElements(By.css("input[placeholder='Name']"));
  assert.deepEqual(await Promise.all(proposals.map((p) => p.getAttribute("value"))), ["Dev", "Docker"]);

  await name.clear();
  await name.sendKeys("Shop");
  await (await driver.findElement(By.xpath("//button[normalize-space(.)='Create project']"))).click();
  await gone(textOf("Set up project"), "the set-up dialog to close");

  const file = path.join(fixture, "quab.yml");
  assert.ok(existsSync(file));
  assert.equal(
    readFileSync(file, "utf8"),
    'name: "Shop"\n\nbees:\n' +
      '  "Dev":\n    command: "npm run dev"\n    auto_start: true\n    auto_restart: false\n\n' +
      '  "Docker":\n    command: "docker compose up"\n    auto_start: true\n    auto_restart: false\n\n',
  );
  const readBack = await invoke(driver, "load_quab_config", { path: file });
  assert.equal(readBack.value?.name, "Shop", JSON.stringify(readBack));
  assert.deepEqual(Object.keys(readBack.value.bees).sort(), ["Dev", "Docker"]);
  assert.equal(readBack.value.bees.Dev.command, "npm run dev");

  await visible(textOf("Dev"), "the Dev bee in the sidebar");
  await visible(textOf("Docker"), "the Docker bee in the sidebar");
  const settings = await waitFor(async () => {
    const saved = await savedSettings();
    return saved?.workspaces?.[0]?.projectPaths?.length === 1 ? saved : null;
  }, "the project in the workspace");
  assert.deepEqual(settings.workspaces[0].projectPaths, [`${fixture}/quab.yml`]);

  // Both bees auto-start; stop them so that closing the window asks nothing.
  for (const bee of (await invoke(driver, "list_bees", {})).value ?? []) {
    await invoke(driver, "kill_bee", { beeId: bee.id });
  }
});

test("a quab.yml that fails to load is named, and replaced only after Create asks", async () => {
  const { driver } = app;
  const broken = path.join(fixture, "api");
  mkdirSync(broken);
  const typo = 'name: "Api"\nbees:\n  serve:\n    comand: "make serve"\n';
  writeFileSync(path.join(broken, "quab.yml"), typo);
  await openFolder(broken);

  await visible(textOf("Set up project"), "the set-up dialog");
  await visible(
    textOf("This folder already has a quab.yml that could not be loaded. Creating the project replaces it."),
    "the notice about the existing file",
  );
  await visible(By.xpath("//*[contains(text(), 'missing field `command`')]"), "the reader's error");
  await (await driver.findElement(By.xpath("//button[normalize-space(.)='Create project']"))).click();
  await visible(textOf("Replace the existing quab.yml? Its current content will be lost."), "the question");
  assert.equal(readFileSync(path.join(broken, "quab.yml"), "utf8"), typo);

  await (await driver.findElement(By.xpath("//button[normalize-space(.)='Replace']"))).click();
  await gone(textOf("Set up project"), "the set-up dialog to close");
  const readBack = await invoke(driver, "load_quab_config", { path: path.join(broken, "quab.yml") });
  assert.equal(readBack.value?.name, "api", JSON.stringify(readBack));
});
