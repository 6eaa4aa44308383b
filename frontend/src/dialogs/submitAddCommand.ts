// What adding a command or an agent does to the stores and the project file. A bee stored only
// locally lives in the bee store alone and is gone after a restart; one saved to the file is
// written through the one project-file writer (fire-and-forget: the store changes first).

import { writeProjectConfig } from "../project/writeProjectFile";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import type { AddCommandType } from "../stores/uiStore";
import { startBee } from "../terminal/startRequests";
import { addedBeeId, beeEntry, resolveBeeName, uniqueBeeName, type AddCommandFields } from "./addCommandRules";
import { showChosenBee } from "../terminal/focusOnShow";

/** The delay before an auto-started bee is started, after its terminal view had time to mount. */
export const AUTO_START_DELAY_MS = 200;

export interface AddCommandForm extends AddCommandFields {
  name: string;
  saveToConfig: boolean;
}

/** Adds the bee; returns its id, or null when the name or the command is empty. */
export function submitAddCommand(shown: ProjectRecord, type: AddCommandType, form: AddCommandForm): string | null {
  let name = resolveBeeName(type, form.name, form.command);
  if (name === "") return null;
  // The file may have been reloaded while the form was open: build on the newest config.
  const project = useProjectStore.getState().projects.get(shown.id) ?? shown;
  const bees = project.config.bees;
  const saved = form.saveToConfig;
  if (saved && bees) name = uniqueBeeName(name, bees);

  const id = addedBeeId(project.id, name);
  const workingDir = form.workingDir.trim();
  useBeeStore.getState().addBee({
    id,
    name,
    // A bee stored locally has no entry, even under a name the file also uses.
    configKey: saved ? name : null,
    command: form.command.trim(),
    workingDir: workingDir === "" ? project.path : workingDir,
    status: "stopped",
    exitCode: null,
    pid: null,
    group: null,
    type,
    projectId: project.id,
    startedAt: null,
  });

  if (saved) {
    const config = { ...project.config, bees: { ...bees, [name]: beeEntry(type, form) } };
    void writeProjectConfig(project.id, config);
  }

  showChosenBee(id);
  useProjectStore.getState().setActiveProject(project.id);
  if (form.autoStart) setTimeout(() => startBee(id), AUTO_START_DELAY_MS);
  return id;
}
