// The document-wide shortcuts. The handler runs in the capture phase, so a shortcut is taken
// before the focused terminal widget sees the key. "mod" is Ctrl or Meta: on Linux the Super key
// is often taken by the desktop, so Ctrl must always work.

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

type KeyLike = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "shiftKey">;

interface Hotkey {
  run: () => void;
  /** Shift combinations end the event here, not only its default action. */
  stop: boolean;
}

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
  if (bee) useBeeStore.getState().setActiveBee(bee.id);
}

function shiftHotkey(code: string): Hotkey | null {
  const ui = useUIStore.getState();
  switch (code) {
    case "KeyW":
      return { run: () => ui.openWorkspaceManage("create"), stop: true };
    case "KeyD":
      return {
        run: () => {
          const bee = activeBee();
          if (bee) ui.toggleChangesPanel(bee.id);
        },
        stop: true,
      };
    case "KeyG":
      return { run: openRemoteOfActiveBee, stop: true };
    default:
      return null;
  }
}

/** The shortcut the key names, or null when the key is not one (or not taken right now). */
export function hotkeyFor(e: KeyLike): Hotkey | null {
  if (!e.ctrlKey && !e.metaKey) return null;
  if (e.shiftKey) return shiftHotkey(e.code);
  const ui = useUIStore.getState();
  const plain = (run: () => void): Hotkey => ({ run, stop: false });
  switch (e.key) {
    case "k":
      return plain(ui.togglePalette);
    case ",":
      return plain(ui.openSettings);
    case "\\":
      return plain(ui.toggleSidebar);
    case "o":
      return plain(() => void openProjectFromPicker());
    case "t":
      return plain(withActiveProject((id, folder) => void addTerminal(id, folder).catch(() => {})));
    case "e":
      return plain(withActiveProject((id) => ui.openAddCommand(id, "agent")));
    case "d":
      return plain(withActiveProject((id) => ui.openAddCommand(id, "command")));
    case "w": {
      const bee = activeBee();
      return bee ? plain(() => void closeBee(bee.id)) : null;
    }
    default:
      if (/^[1-9]$/.test(e.key)) return plain(() => selectNth(Number(e.key)));
      return null;
  }
}

export function handleHotkey(e: KeyboardEvent): void {
  if (modalDialogOpen()) return;
  const hotkey = hotkeyFor(e);
  if (!hotkey) return;
  e.preventDefault();
  if (hotkey.stop) e.stopPropagation();
  hotkey.run();
}

export function useGlobalHotkeys(): void {
  useEffect(() => {
    document.addEventListener("keydown", handleHotkey, true);
    return () => document.removeEventListener("keydown", handleHotkey, true);
  }, []);
}
