// The grid of the terminal pane. Every view sits in the same area with the same font, so the grid
// the shown widget fits to is the size of every bee's pane, shown or not: a hidden bee's program
// lays out for the width it will be seen at, not for a widget that was never made.

import { create } from "zustand";

export interface PaneGrid {
  cols: number;
  rows: number;
}

export const usePaneSize = create<{ grid: PaneGrid | null }>()(() => ({ grid: null }));

/** The shown widget's grid, as it tells its bee. */
export function notePaneGrid(cols: number, rows: number): void {
  const grid = usePaneSize.getState().grid;
  if (grid?.cols === cols && grid.rows === rows) return;
  usePaneSize.setState({ grid: { cols, rows } });
}

/** Calls `changed` with each new grid; the returned function stops it. */
export function followPaneGrid(changed: (grid: PaneGrid) => void): () => void {
  return usePaneSize.subscribe((state, before) => {
    if (state.grid && state.grid !== before.grid) changed(state.grid);
  });
}
