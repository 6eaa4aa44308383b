// The window's title: the project whose settings are shown, else the active bee, then the name
// of the application.

import type { BeeRecord } from "../stores/beeStore";
import type { ProjectRecord } from "../stores/projectStore";

export const APP_NAME = "Marplune";

export interface TitleInputs {
  showProjectSettings: boolean;
  activeProject: ProjectRecord | null;
  activeBee: BeeRecord | undefined;
}

export function windowTitleFor({ showProjectSettings, activeProject, activeBee }: TitleInputs): string {
  if (showProjectSettings && activeProject) {
    return `${activeProject.config.name || activeProject.name} · ${APP_NAME}`;
  }
  if (activeBee) return `${activeBee.name} · ${APP_NAME}`;
  return APP_NAME;
}
