// The sidebar filter: case-insensitive, on a bee's name or command, and on the project's name.

import type { BeeRecord } from "../stores/beeStore";
import type { ProjectRecord } from "../stores/projectStore";

export function beeMatches(bee: BeeRecord, filter: string): boolean {
  const text = filter.toLowerCase();
  return bee.name.toLowerCase().includes(text) || bee.command.toLowerCase().includes(text);
}

export function projectDisplayName(project: ProjectRecord): string {
  return project.config.name || project.name;
}

/**
 * The bees a project group shows, or null when the group is hidden: it hides only when the
 * filter is set, no bee matches and the project's name does not contain the text either.
 */
export function filterProjectBees(project: ProjectRecord, bees: BeeRecord[], filter: string): BeeRecord[] | null {
  if (filter === "") return bees;
  const matching = bees.filter((bee) => beeMatches(bee, filter));
  if (matching.length > 0) return matching;
  return projectDisplayName(project).toLowerCase().includes(filter.toLowerCase()) ? [] : null;
}
