// The page's start: settings first, then either the first-run onboarding or the projects of the
// active workspace, loaded one after another so the sidebar keeps their saved order, and last the
// bees that already run, which a page that loads again finds where they were.

import { loadProject } from "../project/projectLoader";
import { adoptRunningBees } from "../project/runningBees";
import { loadPersistedSettings, useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";

export async function openSavedProjects(): Promise<void> {
  await loadPersistedSettings();
  const settings = useSettingsStore.getState();
  if (settings.workspaces.length === 0) {
    useUIStore.getState().openWorkspaceOnboarding();
    await adoptRunningBees();
    return;
  }
  const workspace = settings.workspaces.find((w) => w.id === settings.activeWorkspaceId);
  const paths = workspace ? [...workspace.projectPaths] : [...settings.openProjectPaths];
  for (const path of paths) {
    if ((await loadProject(path)) !== undefined) continue;
    // A folder that vanished (or a file that no longer reads) leaves both lists.
    const now = useSettingsStore.getState();
    if (workspace) now.removeProjectFromWorkspace(workspace.id, path);
    now.removeOpenProjectPath(path);
  }
  await adoptRunningBees();
}
