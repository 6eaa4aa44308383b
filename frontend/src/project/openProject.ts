// Opening a project folder from the keyboard: the folder picker, then the project file, else the
// setup dialog for a folder that has none yet.

import { translate } from "../i18n";
import { configPathOf } from "./ids";
import { loadProject } from "./projectLoader";
import { dialogs } from "../core";
import { useUIStore } from "../stores/uiStore";

/** The folder chosen in the project picker; null when it was dismissed or could not open. */
export async function pickProjectFolder(): Promise<string | null> {
  try {
    return await dialogs.pickFolder(translate("dialog.openProject"));
  } catch {
    return null;
  }
}

export async function openProjectFromPicker(): Promise<void> {
  const folder = await pickProjectFolder();
  if (folder === null) return;
  const loaded = await loadProject(configPathOf(folder));
  if (loaded === undefined) useUIStore.getState().openSetupProject(folder);
}
