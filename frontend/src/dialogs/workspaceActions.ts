// Creating a workspace from a dialog: the id rule and the switch to the new, empty workspace.

import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore, type WorkspaceRecord } from "../stores/settingsStore";

/**
 * Lower-cased name, white-space runs as "-", everything but a-z, 0-9 and "-" dropped, then "-" and
 * the time in milliseconds: "My Work" gives "my-work-1700000000000".
 */
export function makeWorkspaceId(name: string, now: number = Date.now()): string {
  const slug = name
    .toLowerCase()
    .replace(/\s+/g, "-")
    .replace(/[^a-z0-9-]/g, "");
  return `${slug}-${now}`;
}

/** Adds a workspace named `name` (trimmed) and makes it the active, empty view. */
export function createAndActivateWorkspace(name: string): WorkspaceRecord | null {
  const trimmed = name.trim();
  if (trimmed === "") return null;
  const workspace: WorkspaceRecord = { id: makeWorkspaceId(trimmed), name: trimmed, projectPaths: [] };
  const settings = useSettingsStore.getState();
  settings.addWorkspace(workspace);
  settings.setActiveWorkspaceId(workspace.id);
  useBeeStore.setState({ activeBeeId: null, showProjectSettings: false });
  useProjectStore.getState().setActiveProject(null);
  return workspace;
}
