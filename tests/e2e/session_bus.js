// A D-Bus session bus of one program's own. Without one, GLib starts a bus for the X display
// (dbus-launch) and the engine's accessibility bus on it, and both outlive the program; with a
// bus of its own, everything the bus started for the program is found and ended with it.
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { HANG_LIMIT_MS } from "./hang_limit.js";

// Services the bus started leave once it is gone; one that does not within this is ended.
const SERVICE_EXIT_LIMIT_MS = 5_000;

// Every process below `pid`: a service the bus started may have started more (the accessibility
// bus launcher runs a bus and a registry of its own).
function descendantsOf(pid) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // ended meanwhile
    }
  }
  const found = [];
  const below = new Set([pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [child, parent] of parents) {
      if (below.has(parent) && !below.has(child)) {
        below.add(child);
        found.push(child);
        grew = true;
      }
    }
  }
  return found;
}

function isAlive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

async function waitUntilGone(pids, limitMs) {
  const deadline = Date.now() + limitMs;
  while (pids.some(isAlive) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
  return pids.filter(isAlive);
}

// Starts the bus of the user whose home folder is `home`: { address, stop() }. `stop` ends the bus
// and then every service it started. The bus and the services it starts run with that home, as the
// program does, which tells them apart from those of other programs on the machine.
export async function startSessionBus(home) {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"], {
    stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, HOME: home },
  });
  const exited = new Promise((resolve) => daemon.once("exit", resolve));
  const address = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("dbus-daemon did not print its address")), HANG_LIMIT_MS);
    daemon.once("error", reject);
    daemon.stdout.on("data", (chunk) => {
      text += chunk;
      const line = text.indexOf("\n");
      if (line < 0) return;
      clearTimeout(timer);
      resolve(text.slice(0, line).trim());
    });
  });
  const stop = async () => {
    // Found before the bus ends: once it has, its services belong to whoever adopts them.
    const services = descendantsOf(daemon.pid);
    daemon.kill("SIGTERM");
    await exited;
    for (const pid of await waitUntilGone(services, SERVICE_EXIT_LIMIT_MS)) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // ended meanwhile
      }
    }
  };
  return { address, stop };
}
