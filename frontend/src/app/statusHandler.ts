// What the App does with a status a terminal view reports: store it, then raise the crash or
// the agent-finished notification. A kill reports a null exit code and raises nothing.

import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import type { StatusReport } from "../core";
import { notifyAgentComplete, notifyCrash } from "../notifications";

export function handleStatusChange({ beeId, status, exitCode }: StatusReport): void {
  useBeeStore.getState().updateBeeStatus(beeId, status, exitCode);
  if (status !== "crashed" && status !== "stopped") return;
  const bee = useBeeStore.getState().bees.get(beeId);
  if (!bee) return;
  const project = useProjectStore.getState().projects.get(bee.projectId);
  const projectName = project?.config.name || project?.name || "";
  if (status === "crashed" && exitCode !== null && exitCode !== 0) {
    notifyCrash(bee.name, exitCode, projectName);
  } else if (status === "stopped" && exitCode === 0 && bee.type === "agent") {
    notifyAgentComplete(bee.name, projectName);
  }
}
