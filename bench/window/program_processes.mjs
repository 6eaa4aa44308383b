// The program's processes as the window benchmarks read them from /proc: the UI process (the
// program itself) and its web process, found by the HOME they inherited, and their CPU time.
import { readFileSync, readdirSync } from "node:fs";

export function processesOf(home) {
  const found = {};
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) continue;
      const name = /^Name:\s*(\S+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1];
      if (name.startsWith("WebKitWebProces")) found.web = pid;
      else if (name === "marplune") found.ui = pid;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  if (!found.web || !found.ui) throw new Error(`the program's processes were not found: ${JSON.stringify(found)}`);
  return found;
}

export function cpuTicks(pid) {
  // utime and stime are fields 14 and 15; the name in parentheses may hold blanks.
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return Number(fields[11]) + Number(fields[12]);
}

// A process's threads by name (threads of one name summed), in clock ticks; `numbered` counts
// threads named "<name>-<number>" (one per bee or per pool member) as one "<name>-<n>".
export function threadTicks(pid, { numbered = false } = {}) {
  const byName = new Map();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      const comm = readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim();
      const name = numbered ? comm.replace(/-\d+$/, "-<n>") : comm;
      byName.set(name, (byName.get(name) ?? 0) + cpuTicks(`${pid}/task/${tid}`));
    } catch {
      // ended meanwhile
    }
  }
  return byName;
}
