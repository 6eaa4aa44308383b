// Turns a quab.yml path into a project record and its stopped bee records, adds ad-hoc terminals,
// and keeps the stores in step with the core's project-file and queen events. Loading spawns
// nothing: the terminal views start the bees that are to start.

import { desktop, listen, projectFiles, type EventName, type EventPayload, type QueenBeeSpawned } from "../core";
import { addBeesInOrder, useBeeStore, type BeeLookup, type BeeRecord, type BeeType } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import type { BeeStatus, QuabConfig } from "../types/quab";
import { beeNamesInOrder } from "./beeOrder";
import { configuredBeeIds, projectFolderOf, projectIdOf, terminalBeeId, terminalName } from "./ids";
import { burstQueue } from "./burstQueue";
import { placeQueenBee, QUEEN_PROJECT_ID } from "./queenPlacement";
import { errorText } from "../core/errorText";
import { showChosenBee } from "../terminal/focusOnShow";

export const beeType = (type: unknown): BeeType => (type === "agent" ? "agent" : "command");

export interface LoadOptions {
  /** Also list the project in the active workspace; off for a project opened for another workspace. */
  listInWorkspace?: boolean;
}

export type LoadResult = { id: string } | { error: string };

/** Returns the project id, or undefined when the file could not be loaded; never rejects. */
export async function loadProject(configPath: string, options: LoadOptions = {}): Promise<string | undefined> {
  const loaded = await loadProjectOrError(configPath, options);
  return "id" in loaded ? loaded.id : undefined;
}

/** The same load, telling with the core's own text why a project could not be loaded. */
export async function loadProjectOrError(
  configPath: string,
  { listInWorkspace = true }: LoadOptions = {},
): Promise<LoadResult> {
  const folder = projectFolderOf(configPath);
  const id = projectIdOf(folder);
  let config: QuabConfig;
  try {
    config = await projectFiles.load(configPath);
  } catch (error) {
    return { error: errorText(error) };
  }
  if (typeof config !== "object" || config === null) return { error: "invalid project file" };
  const bees = config.bees ?? {};
  useProjectStore.getState().clearProjectMissing(configPath);

  useProjectStore.getState().addProject({
    id,
    name: config.name ?? "",
    path: folder,
    configPath,
    config,
  });
  const beeStore = useBeeStore.getState();
  beeStore.clearBeesForProject(id);

  const settings = useSettingsStore.getState();
  if (listInWorkspace && settings.activeWorkspaceId !== null) {
    settings.addProjectToWorkspace(settings.activeWorkspaceId, configPath);
  }
  settings.addOpenProjectPath(configPath);

  const names = beeNamesInOrder(config);
  const ids = configuredBeeIds(id, names);
  beeStore.addBees(
    names.map((name, i) => {
      const entry = bees[name];
      return {
        id: ids[i],
        name,
        configKey: name,
        command: entry.command,
        workingDir: entry.working_dir || folder,
        status: "stopped",
        exitCode: null,
        pid: null,
        group: entry.group ?? null,
        type: beeType(entry.type),
        projectId: id,
        startedAt: null,
      };
    }),
  );
  return { id };
}

// Page-wide, shared by every user of the loader: terminal numbers are never reused, and the
// user's shell is asked for once.
let terminalCounter = 0;

/** A terminal numbered `n` already runs (the page found it at load): later ones count on from it. */
export function noteTerminalNumber(n: number): void {
  terminalCounter = Math.max(terminalCounter, n);
}
let userShell: Promise<string> | null = null;

function fetchUserShell(): Promise<string> {
  if (userShell === null) {
    userShell = desktop.userShell();
    // A failure is not kept: the next terminal asks again.
    userShell.catch(() => {
      userShell = null;
    });
  }
  return userShell;
}

/** The program's base name decides, so a folder named "cmdtools" does not make bash a cmd. */
export function terminalCommand(shell: string): string {
  const base = shell.slice(Math.max(shell.lastIndexOf("/"), shell.lastIndexOf("\\")) + 1);
  const program = base.toLowerCase();
  const windowsShell = ["powershell", "pwsh", "cmd"].some((name) => program.includes(name));
  return windowsShell ? shell : `${shell} -l`;
}

/** Adds an interactive shell to the project and shows it; rejects when the shell is unknown. */
export async function addTerminal(projectId: string, dir: string): Promise<string> {
  const shell = await fetchUserShell();
  const n = ++terminalCounter;
  const id = terminalBeeId(projectId, n);
  useBeeStore.getState().addBee({
    id,
    name: terminalName(n),
    command: terminalCommand(shell),
    workingDir: dir,
    status: "stopped",
    exitCode: null,
    pid: null,
    group: null,
    type: "terminal",
    projectId,
    startedAt: null,
  });
  useProjectStore.getState().setActiveProject(projectId);
  showChosenBee(id);
  return id;
}

export function handleConfigReloaded(config: QuabConfig): void {
  const { projects, projectOrder, updateProjectConfig } = useProjectStore.getState();
  const match = projectOrder.find((id) => projects.get(id)?.config.name === config.name);
  if (match !== undefined) updateProjectConfig(match, config);
}

const STATUSES: readonly string[] = ["running", "stopped", "crashed"];

function queenProject(): ProjectRecord {
  return {
    id: QUEEN_PROJECT_ID,
    name: "Queen",
    path: "",
    configPath: "",
    config: { name: "Queen", bees: {} },
  };
}

/**
 * Adds the queen's new bees in one store update, so a burst of spawns renders the page once
 * instead of once a bee. Each is placed as it would be alone, after those before it: a parent
 * spawned earlier in the same burst counts.
 */
export function handleQueenBeesSpawned(spawned: readonly QueenBeeSpawned[]): void {
  addBeesInOrder(spawned, queenBeeRecord);
}

/**
 * The record of a bee the queen spawned, in its parent's project (`beeOf` finds the parent), else
 * in the open project whose folder holds it, else in the Queen project, which is made here when
 * it is missing. Null for an event without a bee id.
 */
export function queenBeeRecord(p: QueenBeeSpawned, beeOf: BeeLookup): BeeRecord | null {
  if (typeof p?.beeId !== "string" || p.beeId === "") return null;
  const projectStore = useProjectStore.getState();
  const ordered = projectStore.projectOrder
    .map((id) => projectStore.projects.get(id))
    .filter((project): project is ProjectRecord => project !== undefined);
  const parent = p.parentBeeId ? beeOf(p.parentBeeId) : undefined;
  const projectId = placeQueenBee(ordered, p.workingDir, parent?.projectId);
  if (projectId === QUEEN_PROJECT_ID && !projectStore.projects.has(QUEEN_PROJECT_ID)) {
    projectStore.addProject(queenProject());
  }
  return {
    id: p.beeId,
    name: p.name,
    // The queen's bee stands for no entry of the project's file, even when its name is a key of it.
    configKey: null,
    command: p.command,
    workingDir: p.workingDir ?? null,
    status: (typeof p.status === "string" && STATUSES.includes(p.status) ? p.status : "running") as BeeStatus,
    exitCode: null,
    pid: p.pid ?? null,
    group: null,
    type: beeType(p.type),
    projectId,
    startedAt: Date.now(),
    ...(p.parentBeeId ? { parentBeeId: p.parentBeeId } : {}),
  };
}

const ORCHESTRATOR = "Orchestrator";

export function handleQueenPromote(beeId: string): void {
  const bee = useBeeStore.getState().bees.get(beeId);
  if (!bee || bee.name.includes(ORCHESTRATOR)) return;
  useBeeStore.getState().renameBee(beeId, `${bee.name} (${ORCHESTRATOR})`, true);
}

export function handleQueenBeeKilled(beeId: string): void {
  useBeeStore.getState().removeBee(beeId);
}

/**
 * Registers the four listeners; the returned function removes them, also when it is called
 * before a registration has finished. The four share one queue, so a burst of them is applied a
 * frame at a time and still in the order they came; spawns that follow one another in it are
 * applied together.
 */
export function registerProjectListeners(): () => void {
  let disposed = false;
  const removers: (() => void)[] = [];
  const bursts = burstQueue();
  // The spawns of the queue's last task while it waits: a spawn that follows joins them, any
  // other event ends them, so the order of events never changes.
  let spawns: QueenBeeSpawned[] | null = null;
  const add = <N extends EventName>(event: N, apply: (payload: EventPayload<N>) => void) => {
    listen(event, (e) => {
      if (!disposed) apply(e.payload);
    }).then(
      (remove) => (disposed ? remove() : removers.push(remove)),
      () => {},
    );
  };
  const inTurn =
    <T>(handler: (payload: T) => void) =>
    (payload: T) => {
      spawns = null;
      bursts.run(() => handler(payload));
    };
  add("config:reloaded", inTurn(handleConfigReloaded));
  add("queen:bee-spawned", (payload) => {
    if (spawns) {
      spawns.push(payload);
      return;
    }
    const burst = [payload];
    spawns = burst;
    bursts.run(() => {
      if (spawns === burst) spawns = null;
      handleQueenBeesSpawned(burst);
    });
  });
  add(
    "queen:promote-orchestrator",
    inTurn((p) => handleQueenPromote(p.beeId)),
  );
  add(
    "queen:bee-killed",
    inTurn((p) => handleQueenBeeKilled(p.beeId)),
  );
  return () => {
    disposed = true;
    bursts.close();
    removers.splice(0).forEach((remove) => remove());
  };
}
