// Hundreds of bees from the queen: the sidebar holds every one of them while drawing only a
// window of rows, a click on a row far down shows that bee, killing them all leaves no row, and
// the web process's memory stays within a bound that a view's worth of page per bee exceeds.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { inPage, launch, makeProject, queenMcpStatus, showBee, waitFor, workspaceSettings } from "./harness.js";
import { mcpTool, webProcesses } from "./page_process.js";

const BEES = 300;
const CLIENTS = 8;
// A hidden bee costs the page its record, its connection (it has no view until it is shown) and
// what the engine keeps of the spawns' work (about 0.08 MiB a bee at a thousand, measured); a
// terminal widget per hidden bee (a megabyte and more each) would take the web process far past this.
const WEB_GROWTH_BOUND_MIB = 200;
// The sidebar draws the rows in view and a few beside them, never the whole list.
const DRAWN_ROWS_BOUND = 100;

let app;
let project;
let folder;
before(async () => {
  folder = mkdtempSync(path.join(tmpdir(), "marplune-e2e-many-"));
  project = makeProject("Shown", { shown: { command: "exec sleep 100000", auto_start: true } });
  app = await launch({ settings: workspaceSettings([project.configPath]) });
});
after(async () => {
  await app?.close();
  project?.remove();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const residentMiB = (pid) => Number(/^VmRSS:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;

// The ids of the queen's rows seen while the sidebar is scrolled from top to bottom, and the most
// rows the document held at once.
const SCROLL_THROUGH = `async () => {
  const list = document.querySelector(".quab-sidebar-list");
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const seen = new Set();
  let mostDrawn = 0;
  for (let top = 0; ; top += list.clientHeight / 2) {
    list.scrollTop = top;
    await frame();
    const rows = document.querySelectorAll(".quab-bee-row");
    mostDrawn = Math.max(mostDrawn, rows.length);
    for (const row of rows) if (row.dataset.beeId.startsWith("queen/")) seen.add(row.dataset.beeId);
    if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) break;
  }
  return { seen: [...seen], mostDrawn };
}`;

// Scrolls the sidebar until the row of `id` is drawn and in view.
const SCROLL_TO = `async (id) => {
  const list = document.querySelector(".quab-sidebar-list");
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  for (let top = 0; top <= list.scrollHeight; top += list.clientHeight / 2) {
    list.scrollTop = top;
    await frame();
    const row = document.querySelector('.quab-bee-row[data-bee-id="' + id + '"]');
    if (row) {
      row.scrollIntoView({ block: "center" });
      await frame();
      return true;
    }
  }
  return false;
}`;

test("the sidebar holds all of 300 queen bees, a click shows one, and killing them all leaves no row", async () => {
  const { driver } = app;
  await showBee(driver, "shown");
  const { port } = await queenMcpStatus(driver);
  const [web] = webProcesses(app.home);
  const webBefore = residentMiB(web);

  const ids = [];
  let next = 0;
  const client = async () => {
    while (next < BEES) {
      const n = next++;
      const spawned = await mcpTool(port, "spawn_bee", { name: `worker-${n}`, command: "exec sleep 3600", working_dir: folder });
      ids.push(spawned.beeId);
    }
  };
  await Promise.all(Array.from({ length: CLIENTS }, client));
  assert.equal(new Set(ids).size, BEES);
  assert.equal((await mcpTool(port, "list_bees", {})).filter((bee) => bee.id.startsWith("queen/")).length, BEES);

  // Every bee's row is reached by scrolling, while the document never holds all of them.
  const wanted = [...ids].sort();
  const scrolled = await waitFor(
    async () => {
      const { value } = await inPage(driver, SCROLL_THROUGH);
      return value.seen.length === BEES ? value : null;
    },
    `${BEES} rows in the sidebar`,
  );
  assert.deepEqual([...scrolled.seen].sort(), wanted);
  assert.ok(scrolled.mostDrawn < DRAWN_ROWS_BOUND, `${scrolled.mostDrawn} rows drawn at once`);

  const webGrowth = residentMiB(web) - webBefore;
  assert.ok(webGrowth < WEB_GROWTH_BOUND_MIB, `the web process grew by ${webGrowth.toFixed(0)} MiB for ${BEES} bees`);

  // A click on a row far down the list shows that bee.
  const chosen = ids.find((id) => id.endsWith("worker-250")) ?? ids[ids.length - 1];
  assert.equal((await inPage(driver, SCROLL_TO, chosen)).value, true);
  const row = await driver.findElement({ css: `.quab-bee-row[data-bee-id="${chosen}"]` });
  await row.click();
  await waitFor(
    () => driver.executeScript(
      "return !!document.querySelector('.quab-terminal-slot--visible .quab-terminal-view[data-bee-id=\"' + arguments[0] + '\"]')",
      chosen,
    ),
    `${chosen}'s terminal to show`,
  );

  for (let i = 0; i < ids.length; i += CLIENTS) {
    await Promise.all(ids.slice(i, i + CLIENTS).map((id) => mcpTool(port, "kill_bee", { bee_id: id })));
  }
  await waitFor(
    () => driver.executeScript("return document.querySelectorAll('.quab-bee-row[data-bee-id^=\"queen/\"]').length === 0"),
    "no row of a killed bee",
  );
  const { value: left } = await inPage(driver, SCROLL_THROUGH);
  assert.deepEqual(left.seen, []);
  assert.equal(await driver.executeScript("return document.querySelectorAll('.quab-terminal-view[data-bee-id^=\"queen/\"]').length"), 0);
});
