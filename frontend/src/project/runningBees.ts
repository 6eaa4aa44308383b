// The bees outlive the page. A page that loads while bees run (a late first page, a reload, the
// page that follows a crash of the window's page process) asks the core for every bee and puts
// each where it was: its status on the bee the project file already gave, a queen's bee placed as
// when it was spawned, a terminal or a bee kept by the page alone back in its project. The bee
// that was shown is shown again. A bee of a project of another workspace brings its project in,
// open and hidden as it was before the page loaded. Nothing is spawned and no file is written.

import { bees, type ListedBee } from "../core";
import { addBeesInOrder, useBeeStore, type BeeLookup, type BeeRecord } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { projectFolderOf, projectIdOf } from "./ids";
import { beeType, handleQueenPromote, loadProject, noteTerminalNumber, queenBeeRecord } from "./projectLoader";
import { folderContains } from "./queenPlacement";

const QUEEN_ID_PREFIX = "queen/";
// Kept for the document's tab, which a reload and a new page process keep, and no longer.
const SHOWN_BEE_KEY = "marplune:shown-bee";

/** The open project whose id, followed by "/", begins the bee's id; the longest one wins. */
export function projectOfBeeId(beeId: string, projects: Iterable<ProjectRecord>): ProjectRecord | undefined {
  let best: ProjectRecord | undefined;
  for (const project of projects) {
    if (!beeId.startsWith(`${project.id}/`)) continue;
    if (best === undefined || project.id.length > best.id.length) best = project;
  }
  return best;
}

/** The terminal number in "<project>/terminal-<n>", or null for any other id. */
export function terminalNumberOf(beeId: string, projectId: string): number | null {
  const match = /^terminal-([1-9][0-9]*)$/.exec(beeId.slice(projectId.length + 1));
  return match ? Number(match[1]) : null;
}

/** When the core says the bee's process started; the page's own guess only for an older core. */
function startedAtOf(listed: ListedBee): number | null {
  if (listed.status !== "running") return null;
  return typeof listed.startedAt === "number" ? listed.startedAt : Date.now();
}

/**
 * Puts the listed bees into the stores in one update, in order, so a page that loads again with
 * a thousand bees renders once; a bee of a project this page has not open stays out.
 */
function adoptBees(listed: readonly ListedBee[]): void {
  addBeesInOrder(listed, adoptedRecord);
}

/** The record a listed bee gets; null where it stays out, or where the known record is true already. */
function adoptedRecord(listed: ListedBee, beeOf: BeeLookup): BeeRecord | null {
  const known = beeOf(listed.id);
  if (known) {
    const adopted: BeeRecord = {
      ...known,
      status: listed.status,
      exitCode: listed.exitCode,
      pid: listed.pid,
      startedAt: startedAtOf(listed),
    };
    // Replaced in place, so the row keeps its position and a record already true stays the same object.
    const same = (["status", "exitCode", "pid", "startedAt"] as const).every((k) => adopted[k] === known[k]);
    return same ? null : adopted;
  }
  if (listed.id.startsWith(QUEEN_ID_PREFIX)) {
    const placed = queenBeeRecord(
      {
        beeId: listed.id,
        name: listed.name,
        command: listed.command,
        workingDir: listed.workingDir,
        status: listed.status,
        pid: listed.pid,
        type: listed.type ?? null,
        parentBeeId: listed.parentBeeId ?? null,
      },
      beeOf,
    );
    return placed && { ...placed, startedAt: startedAtOf(listed) };
  }
  const project = projectOfBeeId(listed.id, useProjectStore.getState().projects.values());
  if (!project) return null;
  const terminal = terminalNumberOf(listed.id, project.id);
  if (terminal !== null) noteTerminalNumber(terminal);
  return {
    id: listed.id,
    name: listed.name,
    // Not from the file (that bee would be known already): the page alone kept it.
    ...(terminal === null ? { configKey: null } : {}),
    command: listed.command,
    workingDir: listed.workingDir,
    status: listed.status,
    exitCode: listed.exitCode,
    pid: listed.pid,
    group: listed.group,
    type: terminal !== null ? "terminal" : beeType(listed.type),
    projectId: project.id,
    startedAt: startedAtOf(listed),
  };
}

/** Every project file the settings name, in every workspace and among the open ones, once each. */
function savedProjectPaths(): string[] {
  const { workspaces, openProjectPaths } = useSettingsStore.getState();
  return [...new Set([...workspaces.flatMap((w) => w.projectPaths), ...openProjectPaths])];
}

/**
 * The saved project files, not open yet, that the listed bees belong to: a page bee's by the
 * project id its id begins with, a queen's bee's by its parent's or else by its working folder
 * (the longest folder holding it), as the page placed it when it was spawned.
 */
function homesToOpen(listed: readonly ListedBee[], savedPaths: readonly string[]): string[] {
  const open = [...useProjectStore.getState().projects.values()];
  const closed = savedPaths
    .map((path) => ({ path, folder: projectFolderOf(path), id: projectIdOf(projectFolderOf(path)) }))
    .filter((saved) => !open.some((project) => project.id === saved.id));
  const longest = <T>(items: T[], size: (item: T) => number) =>
    items.reduce<T | undefined>(
      (best, item) => (best !== undefined && size(best) >= size(item) ? best : item),
      undefined,
    );
  const homeOfBeeId = (beeId: string) =>
    longest(
      closed.filter((saved) => beeId.startsWith(`${saved.id}/`)),
      (saved) => saved.id.length,
    );
  const homeOfFolder = (dir: string) => {
    const home = longest(
      closed.filter((saved) => folderContains(saved.folder, dir)),
      (saved) => saved.folder.length,
    );
    const openHolder = longest(
      open.filter((project) => folderContains(project.path, dir)),
      (project) => project.path.length,
    );
    // An open project holding the folder as closely keeps the bee, as at its spawn.
    return home && (!openHolder || openHolder.path.length < home.folder.length) ? home : undefined;
  };
  const homes = new Set<string>();
  for (const bee of listed) {
    let home;
    if (!bee.id.startsWith(QUEEN_ID_PREFIX)) home = homeOfBeeId(bee.id);
    else if (bee.parentBeeId) home = homeOfBeeId(bee.parentBeeId);
    else if (bee.workingDir) home = homeOfFolder(bee.workingDir);
    if (home) homes.add(home.path);
  }
  return savedPaths.filter((path) => homes.has(path));
}

/** Opens projects without showing them: the shown project and bee and the workspaces stay as they were. */
async function openHidden(paths: readonly string[]): Promise<void> {
  const { activeProjectId } = useProjectStore.getState();
  const { activeBeeId, showProjectSettings } = useBeeStore.getState();
  for (const path of paths) await loadProject(path, { listInWorkspace: false });
  useProjectStore.setState({ activeProjectId });
  useBeeStore.setState({ activeBeeId, showProjectSettings });
}

function storedShownBee(): string | null {
  try {
    return sessionStorage.getItem(SHOWN_BEE_KEY);
  } catch {
    return null;
  }
}

function storeShownBee(id: string | null): void {
  try {
    if (id === null) sessionStorage.removeItem(SHOWN_BEE_KEY);
    else sessionStorage.setItem(SHOWN_BEE_KEY, id);
  } catch {
    // Without storage the next page shows its first bee.
  }
}

let rememberingShownBee = false;

/** From now on the shown bee is kept for the next page of this window. */
function rememberShownBee(): void {
  if (rememberingShownBee) return;
  rememberingShownBee = true;
  storeShownBee(useBeeStore.getState().activeBeeId);
  useBeeStore.subscribe((state, previous) => {
    if (state.activeBeeId !== previous.activeBeeId) storeShownBee(state.activeBeeId);
  });
}

/**
 * Runs once the saved projects are open (loading a project clears its bees), and again after a
 * switch of workspace has opened more: opens, hidden, the saved projects that running bees belong
 * to, adopts every bee the core lists, in spawn order so a queen's bee finds its parent, marks the
 * bees the queen's bees work for, and at the start shows the bee shown before.
 */
export async function adoptRunningBees({ showShownBefore = true } = {}): Promise<void> {
  const shownBefore = showShownBefore ? storedShownBee() : null;
  let listed: ListedBee[] = [];
  try {
    listed = await bees.list();
  } catch {
    // A page without the core's list shows the projects' files alone.
  }
  await openHidden(homesToOpen(listed, savedProjectPaths()));
  adoptBees(listed);
  for (const bee of listed) if (bee.orchestrator) handleQueenPromote(bee.id);
  const shown = shownBefore === null ? undefined : useBeeStore.getState().bees.get(shownBefore);
  if (shown) {
    useProjectStore.getState().setActiveProject(shown.projectId);
    useUIStore.getState().setActiveBee(shown.id);
  }
  rememberShownBee();
}
