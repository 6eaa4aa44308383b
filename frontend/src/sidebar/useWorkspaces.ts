// Workspaces: named lists of project files. Switching opens the listed projects that are not
// open yet and finds the bees of theirs that run; projects of other workspaces stay open, hidden,
// and their bees keep running. A listed project that cannot be opened stays listed, as missing.

import { projectFolderOf, projectIdOf } from "../project/ids";
import { openProjects } from "../project/openProject";
import { adoptRunningBees } from "../project/runningBees";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore, type WorkspaceRecord } from "../stores/settingsStore";

/** The name lower-cased, blanks as "-", only a-z, 0-9 and "-" kept, then "-" and the time. */
export function makeWorkspaceId(name: string, now: number = Date.now()): string {
  const slug = name
    .toLowerCase()
    .replace(/\s+/g, "-")
    .replace(/[^a-z0-9-]/g, "");
  return `${slug}-${now}`;
}

export async function switchWorkspace(id: string): Promise<void> {
  const workspace = useSettingsStore.getState().workspaces.find((w) => w.id === id);
  if (!workspace) return;
  useSettingsStore.getState().setActiveWorkspaceId(id);
  useBeeStore.setState({ activeBeeId: null, showProjectSettings: false });
  useProjectStore.setState({ activeProjectId: null });
  const { projects } = useProjectStore.getState();
  const closed = workspace.projectPaths.filter((path) => !projects.has(projectIdOf(projectFolderOf(path))));
  if (closed.length === 0) return;
  await openProjects(closed);
  await adoptRunningBees({ showShownBefore: false });
}

export function createWorkspace(name: string): WorkspaceRecord {
  const workspace: WorkspaceRecord = { id: makeWorkspaceId(name), name, projectPaths: [] };
  useSettingsStore.getState().addWorkspace(workspace);
  return workspace;
}

export function getActiveWorkspace(): WorkspaceRecord | undefined {
  const { workspaces, activeWorkspaceId } = useSettingsStore.getState();
  return workspaces.find((w) => w.id === activeWorkspaceId);
}

export function useWorkspaces() {
  return { switchWorkspace, createWorkspace, getActiveWorkspace };
}
