// Who a terminal bell is about: the bee's name and its project's name.

import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";

export function bellNotice(beeId: string): { name: string; project: string } | null {
  const bee = useBeeStore.getState().bees.get(beeId);
  if (!bee) return null;
  const project = useProjectStore.getState().projects.get(bee.projectId);
  return { name: bee.name, project: project?.config.name || project?.name || "" };
}
