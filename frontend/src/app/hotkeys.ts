// The document-wide shortcuts of the key table. The handler runs in the capture phase, so a
// shortcut is taken before the focused terminal widget sees the key; the keys a shell uses are
// not shortcuts while a terminal has the focus (the table says which).

import { useEffect } from "react";
import { modalDialogOpen } from "../dialogs/modalDialog";
import { addTerminal } from "../project/projectLoader";
import { git, openUrl } from "../core";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";
import { orderedBees } from "./beeOrder";
import { closeBee } from "../bees/beeRemoval";
import { openProjectFromPicker } from "../project/openProject";
import { isInTerminal, matchKey, type HotkeyAction, type KeyLike } from "./keyTable";
import { showChosenBee } from "../terminal/focusOnShow";

const activeProject = () => useProjectStore.getState().activeProject();
const activeBee = () => {
  const { bees, activeBeeId } = useBeeStore.getState();
  return activeBeeId === null ? undefined : bees.get(activeBeeId);
};

function withActiveProject(run: (projectId: string, folder: string) => void): () => void {
  return () => {
    const project = activeProject();
    if (project) run(project.id, project.path);
  };
}

function openRemoteOfActiveBee(): void {
  const bee = activeBee();
  const project = bee && useProjectStore.getState().projects.get(bee.projectId);
  if (!project || project.path === "") return;
  git.remoteUrl(project.path).then(
    (url) => {
      if (typeof url === "string" && url !== "") openUrl(url);
    },
    () => {},
  );
}

function selectNth(n: number): void {
  const project = activeProject();
  if (!project) return;
  const bee = orderedBees(useBeeStore.getState().bees.values(), project.id)[n - 1];
  if (bee) showChosenBee(bee.id);
}

function closeActiveBee(): void {
  const bee = activeBee();
  if (bee) void closeBee(bee.id);
}

const ACTIONS: Record<Exclude<HotkeyAction, "jumpToBee">, () => void> = {
  palette: () => useUIStore.getState().togglePalette(),
  settings: () => useUIStore.getState().openSettings(),
  sidebar: () => useUIStore.getState().toggleSidebar(),
  openProject: () => void openProjectFromPicker(),
  newWorkspace: () => useUIStore.getState().openWorkspaceManage("create"),
  newTerminal: withActiveProject((id, folder) => void addTerminal(id, folder).catch(() => {})),
  newAgent: withActiveProject((id) => useUIStore.getState().openAddCommand(id, "agent")),
  newCommand: withActiveProject((id) => useUIStore.getState().openAddCommand(id, "command")),
  closeBee: closeActiveBee,
  viewChanges: () => {
    const bee = activeBee();
    if (bee) useUIStore.getState().toggleChangesPanel(bee.id);
  },
  openRemote: openRemoteOfActiveBee,
};

/** The shortcut the key names where it was pressed, or null when the key is not the page's. */
export function hotkeyFor(e: KeyLike & { target: EventTarget | null }): (() => void) | null {
  const match = matchKey(e, isInTerminal(e.target));
  if (!match) return null;
  if (match.action === "jumpToBee") {
    const n = match.n ?? 1;
    return () => selectNth(n);
  }
  // Without a bee to close the key stays with the focused element.
  if (match.action === "closeBee" && !activeBee()) return null;
  return ACTIONS[match.action];
}

export function handleHotkey(e: KeyboardEvent): void {
  if (modalDialogOpen()) return;
  const hotkey = hotkeyFor(e);
  if (!hotkey) return;
  // Ends here: neither the terminal widget nor a field acts on the key as well.
  e.preventDefault();
  e.stopPropagation();
  hotkey();
}

export function useGlobalHotkeys(): void {
  useEffect(() => {
    document.addEventListener("keydown", handleHotkey, true);
    return () => document.removeEventListener("keydown", handleHotkey, true);
  }, []);
}
