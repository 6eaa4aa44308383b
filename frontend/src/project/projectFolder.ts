// The folder a bee's relative working folder is taken in: the one holding its project's quab.yml.

import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";

/** The project folder of the bee, or null for a bee of no project file (the queen's own). */
export function projectFolderOfBee(beeId: string): string | null {
  const projectId = useBeeStore.getState().bees.get(beeId)?.projectId;
  const project = projectId === undefined ? undefined : useProjectStore.getState().projects.get(projectId);
  return project && project.path !== "" ? project.path : null;
}
