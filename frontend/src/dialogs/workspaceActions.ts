// Creating a workspace from a dialog: it is added and becomes the active, still empty view.

import { createWorkspace } from "../sidebar/useWorkspaces";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore, type WorkspaceRecord } from "../stores/settingsStore";

/** Adds a workspace named `name` (trimmed); a blank name adds nothing. */
export function createAndActivateWorkspace(name: string): WorkspaceRecord | null {
  const trimmed = name.trim();
  if (trimmed === "") return null;
  const workspace = createWorkspace(trimmed);
  useSettingsStore.getState().setActiveWorkspaceId(workspace.id);
  useBeeStore.setState({ activeBeeId: null, showProjectSettings: false });
  useProjectStore.getState().setActiveProject(null);
  return workspace;
}
