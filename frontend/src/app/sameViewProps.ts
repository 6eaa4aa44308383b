// When a mounted terminal view may skip a render: every App render builds each view's
// configuration afresh, so without this one bee joining the store renders every mounted view
// again, and a hundred spawns in a row cost the page a hundred times a hundred renders.

import type { TerminalViewProps } from "../terminal/TerminalView";
import type { BeeConfig } from "../types/quab";

function sameConfig(a: BeeConfig | null | undefined, b: BeeConfig | null | undefined): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

/** The configuration compares by value, every other property by identity. */
export function sameViewProps(a: TerminalViewProps, b: TerminalViewProps): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)] as (keyof TerminalViewProps)[]);
  for (const key of keys) {
    if (key === "config" ? !sameConfig(a.config, b.config) : a[key] !== b[key]) return false;
  }
  return true;
}
