// What the project settings view does to a project and its bees, apart from drawing: the name,
// the per-bee entries of the project file, the icon path, and starting or stopping every bee.
// Every project-file change goes through the one writer, store first and file after.

import { stoppable } from "../bees/autoRestart";
import { stopBee } from "../bees/beeRemoval";
import { uniqueBeeName } from "../dialogs/addCommandRules";
import { entryKeyOf, findBeeEntry } from "../project/beeEntry";
import { writeProjectConfig } from "../project/writeProjectFile";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";
import { startBee } from "../terminal/startRequests";
import type { BeeConfig } from "../types/quab";

export function displayNameOf(project: ProjectRecord): string {
  return project.config.name || project.name;
}

export interface RunningCount {
  running: number;
  total: number;
}

/** Counts every bee of the project, terminals included. */
export function runningCountOf(bees: readonly BeeRecord[]): RunningCount {
  return { running: bees.filter((b) => b.status === "running").length, total: bees.length };
}

/** Writes a new project name; an unchanged or blank text changes nothing. */
export function renameProject(project: ProjectRecord, text: string): void {
  if (text === project.config.name || text.trim() === "") return;
  void writeProjectConfig(project.id, { ...project.config, name: text });
}

/** The bee's entry in the project file: under its config key, which a rename keeps. */
export function beeEntryOf(project: ProjectRecord, bee: BeeRecord): BeeConfig | undefined {
  return findBeeEntry(bee, project.config.bees)?.entry;
}

/**
 * A bee that the file does not list yet (an agent added without saving, a queen bee) starts
 * from what it runs now, so the file never receives an entry without a command.
 */
function baseEntryFor(project: ProjectRecord, bee: BeeRecord): BeeConfig {
  const entry: BeeConfig = { command: bee.command };
  if (bee.type === "agent") entry.type = "agent";
  if (bee.workingDir && bee.workingDir !== project.path) entry.working_dir = bee.workingDir;
  return entry;
}

export type EntryChange = Partial<Pick<BeeConfig, "command" | "auto_start" | "auto_restart">>;

/**
 * The key a bee without an entry gets: its own key when it has one, else, for a bee this page
 * alone kept, its name or the first free "name n", so no other bee's entry is overwritten.
 */
function newEntryKey(project: ProjectRecord, bee: BeeRecord): string {
  return entryKeyOf(bee) ?? uniqueBeeName(bee.name, project.config.bees ?? {});
}

/**
 * Replaces keys of the bee's entry and writes the whole file; other entries stay as they are. A
 * blank command is refused: the bee could no longer be started. A bee without an entry gets one,
 * and from then on stands for it.
 */
export function updateBeeEntry(project: ProjectRecord, bee: BeeRecord, change: EntryChange): void {
  if (change.command !== undefined && change.command.trim() === "") return;
  const found = findBeeEntry(bee, project.config.bees);
  const key = found?.key ?? newEntryKey(project, bee);
  const entry = { ...(found?.entry ?? baseEntryFor(project, bee)), ...change };
  const bees = { ...(project.config.bees ?? {}), [key]: entry };
  if (bee.configKey !== key) useBeeStore.getState().setConfigKey(bee.id, key);
  void writeProjectConfig(project.id, { ...project.config, bees });
}

const isSeparator = (ch: string | undefined) => ch === "/" || ch === "\\";

/**
 * The icon path to store: relative to the project folder when the file lies inside it, else as
 * chosen. "Inside" needs a separator right after the folder, so /w/app2/x.png is not inside /w/app.
 */
export function storedIconPath(folder: string, chosen: string): string {
  if (folder === "" || !chosen.startsWith(folder)) return chosen;
  if (isSeparator(folder[folder.length - 1])) return chosen.slice(folder.length);
  if (isSeparator(chosen[folder.length]) && chosen.length > folder.length + 1) {
    return chosen.slice(folder.length + 1);
  }
  return chosen;
}

/** Read afresh: the file chooser may have stayed open while the config changed. */
export function setProjectIcon(projectId: string, chosen: string): void {
  const project = useProjectStore.getState().projects.get(projectId);
  if (!project) return;
  void writeProjectConfig(project.id, { ...project.config, icon: storedIconPath(project.path, chosen) });
}

export function stopAll(bees: readonly BeeRecord[]): void {
  bees.filter(stoppable).forEach((b) => stopBee(b.id));
}

/** Spacing between activations, so each bee's view mounts before the next is shown. */
export const START_ALL_STEP_MS = 300;
/** Delay from a bee's activation to its start, which its freshly mounted view must hear. */
export const START_AFTER_ACTIVATION_MS = 200;

export type Schedule = (run: () => void, ms: number) => void;

/**
 * Shows and starts, one after another, every bee that does not run. The timers outlive the view:
 * the first activation already closes it.
 */
export function startAll(bees: readonly BeeRecord[], schedule: Schedule = setTimeout): void {
  bees
    .filter((b) => b.status !== "running")
    .forEach((bee, i) => {
      schedule(() => {
        useUIStore.getState().setActiveBee(bee.id);
        schedule(() => startBee(bee.id), START_AFTER_ACTIVATION_MS);
      }, i * START_ALL_STEP_MS);
    });
}
