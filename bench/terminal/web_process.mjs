// The program's web process, known by the HOME it inherited from the benchmark's launch.
import { readdirSync, readFileSync } from "node:fs";

export function webProcess(home) {
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      if (!/^Name:\s*WebKitWebProces/m.test(status)) continue;
      if (!readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) continue;
      return pid;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return null;
}
