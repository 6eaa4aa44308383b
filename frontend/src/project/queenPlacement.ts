// Which open project a bee that the queen spawned belongs to.

import type { ProjectRecord } from "../stores/projectStore";

export const QUEEN_PROJECT_ID = "queen";

const isSeparator = (ch: string) => ch === "/" || ch === "\\";

/**
 * True when `dir` is `folder` or lies inside it. Only a path boundary counts, so "/p/app" never
 * claims "/p/app2/x".
 */
export function folderContains(folder: string, dir: string): boolean {
  if (folder === "" || !dir.startsWith(folder)) return false;
  if (dir.length === folder.length) return true;
  return isSeparator(folder[folder.length - 1]) || isSeparator(dir[folder.length]);
}

/**
 * The parent's project when the parent is known; else the open project with the longest folder
 * holding `workingDir` (the first in order among equals); else the Queen project.
 */
export function placeQueenBee(
  projects: ProjectRecord[],
  workingDir: string | null | undefined,
  parentProjectId: string | null | undefined,
): string {
  if (parentProjectId) return parentProjectId;
  let best: ProjectRecord | null = null;
  if (workingDir) {
    for (const project of projects) {
      if (!folderContains(project.path, workingDir)) continue;
      if (best === null || project.path.length > best.path.length) best = project;
    }
  }
  return best?.id ?? QUEEN_PROJECT_ID;
}
