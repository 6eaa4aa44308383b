// What the sidebar does to bees: start through the terminal views, stop, remove (dropping a
// configured bee from its project file) and add an agent from the enabled agent tools.

import { confirmRemoval, stopBee } from "./beeRemoval";
import { findBeeEntry } from "../project/beeEntry";
import { sanitizeId } from "../project/ids";
import { writeProjectConfig } from "../project/writeProjectFile";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import type { AgentTool } from "../stores/settingsStore";
import { startBee } from "../terminal/startRequests";
import { showChosenBee } from "../terminal/focusOnShow";

/** A freshly added agent's view starts it on mounting; this start follows to be sure. */
export const AGENT_RESTART_DELAY_MS = 500;
/** A first start waits for the view that selecting the bee mounts. */
export const FIRST_START_DELAY_MS = 200;

export async function removeBeeFromProject(id: string): Promise<void> {
  const bee = useBeeStore.getState().bees.get(id);
  if (!bee || !(await confirmRemoval(bee))) return;
  stopBee(id);
  useBeeStore.getState().removeBee(id);
  if (bee.type === "terminal") return;
  const project = useProjectStore.getState().projects.get(bee.projectId);
  const found = project && findBeeEntry(bee, project.config.bees);
  if (!project || !found) return;
  const bees = { ...project.config.bees };
  delete bees[found.key];
  await writeProjectConfig(project.id, { ...project.config, bees });
}

export function agentCommand(tool: AgentTool): string {
  return tool.defaultArgs !== "" ? `${tool.command} ${tool.defaultArgs}` : tool.command;
}

/** Adds an agent of the tool to the project, shows it, and returns its id. Not saved to the file. */
export function addAgentFromTool(
  project: ProjectRecord,
  tool: AgentTool,
  schedule: (run: () => void, ms: number) => void,
  now: number = Date.now(),
): string {
  const id = `${project.id}/${sanitizeId(tool.name)}-${now.toString(36)}`;
  const bees = useBeeStore.getState();
  bees.addBee({
    id,
    name: tool.name,
    configKey: null,
    command: agentCommand(tool),
    workingDir: project.path,
    status: "stopped",
    exitCode: null,
    pid: null,
    group: null,
    type: "agent",
    projectId: project.id,
    startedAt: null,
  });
  showChosenBee(id);
  useProjectStore.getState().setActiveProject(project.id);
  schedule(() => startBee(id), AGENT_RESTART_DELAY_MS);
  return id;
}
