// The items of a bee's menu, shared by sidebar rows and tabs.

import type { ContextMenuItem } from "../components/contextMenuState";
import { translate } from "../i18n";

export interface BeeMenuActions {
  running: boolean;
  /** A crashed bee about to restart by itself: it offers Stop beside Start. */
  restartPending?: boolean;
  onRename?: () => void;
  onStart: () => void;
  onRestart: () => void;
  onStop: () => void;
  onRemove?: () => void;
}

export function beeMenuItems(a: BeeMenuActions): ContextMenuItem[] {
  const items: ContextMenuItem[] = [];
  if (a.onRename) items.push({ label: translate("menu.rename"), action: a.onRename });
  if (a.running) {
    items.push({ label: translate("menu.restart"), action: a.onRestart });
    items.push({ label: translate("menu.stop"), action: a.onStop, danger: true });
  } else {
    items.push({ label: translate("menu.start"), action: a.onStart });
    if (a.restartPending) items.push({ label: translate("menu.stop"), action: a.onStop, danger: true });
  }
  if (a.onRemove) {
    items.push({ label: "", action: () => {}, separator: true });
    items.push({
      label: translate(a.running ? "menu.stopAndRemove" : "menu.remove"),
      action: a.onRemove,
      danger: true,
    });
  }
  return items;
}
