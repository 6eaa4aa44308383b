// Opening a project folder from the keyboard: the folder picker, then the project file, else the
// setup dialog for a folder that has none yet.

import { translate } from "../i18n";
import { configPathOf } from "./ids";
import { loadProject } from "./projectLoader";
import { dialogs } from "../core";
import { useUIStore } from "../stores/uiStore";

export async function openProjectFromPicker(): Promise<void> {
  let folder: string | null;
  try {
    folder = await dialogs.pickFolder(translate("dialog.openProject"));
  } catch {
    return;
  }
  if (folder === null) return;
  const loaded = await loadProject(configPathOf(folder));
  if (loaded === undefined) useUIStore.getState().openSetupProject(folder);
}
