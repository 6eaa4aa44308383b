// The page's start: settings first, then either the first-run onboarding or the projects of the
// active workspace, loaded one after another so the sidebar keeps their saved order, and last the
// bees that already run, which a page that loads again finds where they were. A project whose
// file cannot be read stays listed, shown as missing with the reason, and opens again by itself
// at the next start once the file is back.

import { openProjects } from "../project/openProject";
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
  await openProjects(paths);
  await adoptRunningBees();
}
