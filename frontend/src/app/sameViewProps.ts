// When a mounted terminal view may skip a render: a view's configuration is built afresh from its
// bee's record, which a status or a rename replaces, and a view that rendered again for an equal
// configuration would redo its whole body for nothing.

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
