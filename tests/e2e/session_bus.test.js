// A test run leaves no process behind: the session bus a launch gets, and the accessibility
// services the engine starts on it, end with the program. Started outside a session of its own (a
// benchmark or a test run by hand), GLib used to start a bus for the X display instead, and that
// bus and its services stayed after the program had closed.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { test } from "node:test";
import { launch, waitFor } from "./harness.js";
import { environmentOf } from "./page_process.js";

const BUS_PROCESSES = /^(dbus-daemon|dbus-launch|at-spi-bus-laun|at-spi2-registr)$/;

// The live bus and accessibility processes of the user whose home folder is `home`, by pid: the
// machine may run other programs' buses meanwhile, and those are none of this test's business.
function busProcesses(home) {
  const pids = new Set();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const command = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const state = stat.slice(stat.lastIndexOf(")") + 2)[0];
      if (BUS_PROCESSES.test(command) && state !== "Z" && environmentOf(name).includes(`HOME=${home}`)) {
        pids.add(Number(name));
      }
    } catch {
      // ended meanwhile
    }
  }
  return pids;
}

test("no bus or accessibility process outlives the program", async () => {
  const app = await launch();
  const during = busProcesses(app.home);
  assert.ok(during.size > 0, "the program runs with a session bus of its own");
  await app.close();
  // Gone when close() returns; the wait only covers a process the kernel is still taking down.
  await waitFor(() => busProcesses(app.home).size === 0, "the bus processes to end");
});
