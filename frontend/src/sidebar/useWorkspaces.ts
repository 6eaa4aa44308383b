// Workspaces: named lists of project files. Switching opens the listed projects that are not
// open yet; projects of other workspaces stay open, hidden, and their bees keep running.

import { projectFolderOf, projectIdOf } from "../project/ids";
import { loadProject } from "../project/projectLoader";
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
  for (const path of [...workspace.projectPaths]) {
    const projectId = projectIdOf(projectFolderOf(path));
    if (useProjectStore.getState().projects.has(projectId)) continue;
    if ((await loadProject(path)) === undefined) {
      useSettingsStore.getState().removeProjectFromWorkspace(id, path);
    }
  }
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
