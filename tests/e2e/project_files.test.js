// A project file in the real window: the sidebar lists the bees in the file's order (names that
// look like numbers included, which a page object would put first), and a bee's relative working
// folder is taken in the project's folder, not in the program's own (the home folder).
import assert from "node:assert/strict";
import { mkdirSync, realpathSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { launch, makeProject, showBee, terminalText, waitFor, workspaceSettings } from "./harness.js";

let app;
let project;
before(async () => {
  // Written here rather than by makeProject, whose object would put "2" and "10" first.
  project = makeProject("Order", {});
  const bee = (name, command, more = "") => `  "${name}":\n    command: "${command}"\n${more}`;
  writeFileSync(
    project.configPath,
    'name: "Order"\nbees:\n' +
      bee("zeta", "exec sleep 600") +
      bee("2", "exec sleep 600") +
      bee("server", "pwd -P; exec sleep 600", '    working_dir: "site"\n    auto_start: true\n') +
      bee("alpha", "exec sleep 600") +
      bee("10", "exec sleep 600"),
  );
  mkdirSync(path.join(project.folder, "site"));
  app = await launch({ settings: workspaceSettings([project.configPath]) });
});
after(async () => {
  await app?.close();
  project?.remove();
});

test("the sidebar lists the bees in the file's order", async () => {
  const { driver } = app;
  const names = () =>
    driver.executeScript(
      "return Array.from(document.querySelectorAll('.quab-bee-row'), (row) => row.dataset.beeId.split('/').pop())",
    );
  await waitFor(async () => (await names()).length === 5, "the project's bees");
  assert.deepEqual(await names(), ["zeta", "2", "server", "alpha", "10"]);
});

test("a relative working folder is the project's", async () => {
  const { driver } = app;
  await showBee(driver, "server");
  const site = realpathSync(path.join(project.folder, "site"));
  await waitFor(async () => (await terminalText(driver, "server")).includes(site), "the bee's folder");
});
