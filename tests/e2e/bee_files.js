// The files the bees of an end-to-end test write into their project's folder.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";

/** The file's bytes, one character each (latin1), or "" while no bee has made it. */
export function beeFileText(folder, name) {
  const file = path.join(folder, name);
  return existsSync(file) ? readFileSync(file, "latin1") : "";
}
