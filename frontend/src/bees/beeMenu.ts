// What a bee offers the user, decided once for its tab's menu, its sidebar row's menu and hover
// buttons, and its entries in the palette. Each place names the actions in its own words; stopping and restarting
// are the same everywhere, starting and removing are the place's own.

import type { MouseEvent } from "react";
import { openContextMenu, type ContextMenuItem } from "../components/contextMenuState";
import { translate } from "../i18n";
import { autoRestartPending } from "./autoRestart";
import { stopBee } from "./beeRemoval";
import { restartBee } from "./restartBee";

export type BeeRunAction = "start" | "restart" | "stop";

/** Restart and Stop while the bee runs; else Start, with Stop beside it while a crash waits for
 *  its automatic restart. */
export function runActionsOf(running: boolean, restartPending: boolean): readonly BeeRunAction[] {
  if (running) return ["restart", "stop"];
  return restartPending ? ["start", "stop"] : ["start"];
}

/** How the place that shows the menu renames, starts and removes the bee. */
export interface BeeMenuPlace {
  running: boolean;
  rename: () => void;
  start: () => void;
  remove: () => void;
}

export const MENU_RUN_LABEL: Record<BeeRunAction, string> = {
  start: "menu.start",
  restart: "menu.restart",
  stop: "menu.stop",
};

export function beeMenuItems(id: string, place: BeeMenuPlace): ContextMenuItem[] {
  const run: Record<BeeRunAction, () => void> = {
    start: place.start,
    restart: () => restartBee(id),
    stop: () => stopBee(id),
  };
  const runItems = runActionsOf(place.running, autoRestartPending(id)).map((action): ContextMenuItem => {
    const item = { label: translate(MENU_RUN_LABEL[action]), action: run[action] };
    return action === "stop" ? { ...item, danger: true } : item;
  });
  return [
    { label: translate("menu.rename"), action: place.rename },
    ...runItems,
    { label: "", action: () => {}, separator: true },
    { label: translate(place.running ? "menu.stopAndRemove" : "menu.remove"), action: place.remove, danger: true },
  ];
}

/** Opens the bee's menu at the pointer, in place of the page's own. */
export function openBeeMenu(e: MouseEvent, id: string, place: BeeMenuPlace): void {
  e.preventDefault();
  e.stopPropagation();
  openContextMenu(e.clientX, e.clientY, beeMenuItems(id, place));
}
