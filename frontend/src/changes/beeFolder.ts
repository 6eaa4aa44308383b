// The folder every git request of a bee's views runs in: the folder of the bee's project.

import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";

/** Empty when the bee, its project or the project's folder is unknown. */
export function useBeeProjectFolder(beeId: string): string {
  const projectId = useBeeStore((s) => s.bees.get(beeId)?.projectId);
  return useProjectStore((s) => (projectId === undefined ? undefined : s.projects.get(projectId)?.path)) ?? "";
}
