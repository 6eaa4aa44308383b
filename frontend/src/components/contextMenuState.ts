// The state of the application's one context menu: where it stands and what it lists, or nothing
// while it is closed. Any code opens it; the App root mounts the one `ContextMenu` that draws it.

import { create } from "zustand";

export interface ContextMenuItem {
  label: string;
  action: () => void;
  /** Hint text shown at the right of the row. */
  shortcut?: string;
  danger?: boolean;
  disabled?: boolean;
  /** The item is a divider. */
  separator?: boolean;
  /** A submenu. */
  children?: ContextMenuItem[];
}

export interface OpenMenu {
  x: number;
  y: number;
  items: ContextMenuItem[];
}

export const useContextMenuStore = create<{ menu: OpenMenu | null }>()(() => ({ menu: null }));

/** Shows the menu at the pointer; a menu that was open is replaced. */
export function openContextMenu(x: number, y: number, items: ContextMenuItem[]): void {
  useContextMenuStore.setState({ menu: { x, y, items } });
}

export function closeContextMenu(): void {
  useContextMenuStore.setState({ menu: null });
}

export const MENU_MIN_WIDTH = 190;
export const SUBMENU_MIN_WIDTH = 160;
export const SUBMENU_OPEN_DELAY_MS = 120;
export const SUBMENU_CLOSE_DELAY_MS = 200;

/** Budget kept free at the right and per row below the pointer, so the menu stays on screen. */
const RIGHT_EDGE_ROOM = 188;
const ROW_HEIGHT = 32;
const BOTTOM_ROOM = 8;

/** Where the menu's corner goes: pulled left and up near the far edges, never above or left of 0. */
export function menuPosition(
  x: number,
  y: number,
  itemCount: number,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const left = Math.min(x, viewport.width - RIGHT_EDGE_ROOM);
  const top = Math.min(y, viewport.height - ROW_HEIGHT * itemCount - BOTTOM_ROOM);
  return { left: Math.max(0, left), top: Math.max(0, top) };
}
