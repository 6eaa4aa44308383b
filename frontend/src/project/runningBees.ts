// The bees outlive the page. A page that loads while bees run (a late first page, a reload, the
// page that follows a crash of the window's page process) asks the core for every bee and puts
// each where it was: its status on the bee the project file already gave, a queen's bee placed as
// when it was spawned, a terminal or a bee kept by the page alone back in its project. The bee
// that was shown is shown again. Nothing is spawned and no file is written.

import { bees, type ListedBee } from "../core";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { beeType, handleQueenBeeSpawned, noteTerminalNumber } from "./projectLoader";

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

/** Puts one listed bee into the stores; a bee of a project this page has not open stays out. */
export function adoptBee(listed: ListedBee): void {
  const store = useBeeStore.getState();
  const known = store.bees.get(listed.id);
  if (known) {
    if (known.status !== listed.status) store.updateBeeStatus(listed.id, listed.status, listed.exitCode);
    return;
  }
  if (listed.id.startsWith(QUEEN_ID_PREFIX)) {
    handleQueenBeeSpawned({
      beeId: listed.id,
      name: listed.name,
      command: listed.command,
      workingDir: listed.workingDir,
      status: listed.status,
      pid: listed.pid,
      type: listed.type ?? null,
      parentBeeId: listed.parentBeeId ?? null,
    });
    return;
  }
  const project = projectOfBeeId(listed.id, useProjectStore.getState().projects.values());
  if (!project) return;
  const terminal = terminalNumberOf(listed.id, project.id);
  if (terminal !== null) noteTerminalNumber(terminal);
  store.addBee({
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
    startedAt: listed.status === "running" ? Date.now() : null,
  });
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
 * Runs once the saved projects are open (loading a project clears its bees): adopts every bee the
 * core lists, in spawn order so a queen's bee finds its parent, and shows the bee shown before.
 */
export async function adoptRunningBees(): Promise<void> {
  const shownBefore = storedShownBee();
  let listed: ListedBee[] = [];
  try {
    listed = await bees.list();
  } catch {
    // A page without the core's list shows the projects' files alone.
  }
  listed.forEach(adoptBee);
  const shown = shownBefore === null ? undefined : useBeeStore.getState().bees.get(shownBefore);
  if (shown) {
    useProjectStore.getState().setActiveProject(shown.projectId);
    useBeeStore.getState().setActiveBee(shown.id);
  }
  rememberShownBee();
}
