// Opening projects: from the folder picker (then the project file, else the setup dialog for a
// folder that has none yet), the saved ones of a workspace, and one shown as missing again. A
// project the user opens is shown; one that cannot be read stays listed as missing, with the
// core's reason, and comes back when it is opened again.

import { translate } from "../i18n";
import { configPathOf } from "./ids";
import { loadProjectOrError } from "./projectLoader";
import { dialogs } from "../core";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";

/** The folder chosen in the project picker; null when it was dismissed or could not open. */
export async function pickProjectFolder(): Promise<string | null> {
  try {
    return await dialogs.pickFolder(translate("dialog.openProject"));
  } catch {
    return null;
  }
}

/** Makes the project the shown one: its first bee, or its settings when it has none. */
export function showProject(projectId: string): void {
  useProjectStore.getState().setActiveProject(projectId);
  const first = useBeeStore.getState().beesForProject(projectId)[0];
  if (first) useUIStore.getState().setActiveBee(first.id);
  else useUIStore.getState().setShowProjectSettings(true);
}

/** Loads a project the user asked for and shows it; the load's reason when it could not. */
export async function openAndShowProject(configPath: string): Promise<string | null> {
  const loaded = await loadProjectOrError(configPath);
  if ("error" in loaded) return loaded.error;
  showProject(loaded.id);
  return null;
}

export async function openProjectFromPicker(): Promise<void> {
  const folder = await pickProjectFolder();
  if (folder === null) return;
  if ((await openAndShowProject(configPathOf(folder))) !== null) useUIStore.getState().openSetupProject(folder);
}

/** Loads each path in order; one that does not load is marked missing and kept in its lists. */
export async function openProjects(paths: readonly string[]): Promise<void> {
  for (const path of paths) {
    const loaded = await loadProjectOrError(path);
    if ("error" in loaded) useProjectStore.getState().markProjectMissing(path, loaded.error);
  }
}

/** Tries a missing project again: shown when it opens, else still missing with the new reason. */
export async function reopenMissingProject(configPath: string): Promise<void> {
  const error = await openAndShowProject(configPath);
  if (error !== null) useProjectStore.getState().markProjectMissing(configPath, error);
}

/** Takes a missing project off the active workspace and the open list. */
export function forgetMissingProject(configPath: string): void {
  useProjectStore.getState().clearProjectMissing(configPath);
  const settings = useSettingsStore.getState();
  settings.removeOpenProjectPath(configPath);
  const active = settings.workspaces.find((w) => w.id === settings.activeWorkspaceId);
  if (active) settings.removeProjectFromWorkspace(active.id, configPath);
}
