// What the terminal's own key handler does with a key event before xterm.js sees it. Pure: the
// view carries the action out.

import type { BeeType } from "../stores/beeStore";

export type KeyAction = "none" | "openSearch" | "closeSearch" | "shiftEnter" | "copy" | "paste";

export interface KeyDecision {
  action: KeyAction;
  /** Whether xterm.js still handles the key itself. */
  toWidget: boolean;
}

export interface KeyContext {
  hasSelection: boolean;
  beeType: BeeType | undefined;
}

type KeyLike = Pick<
  KeyboardEvent,
  "type" | "key" | "code" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey" | "defaultPrevented"
>;

const pass: KeyDecision = { action: "none", toWidget: true };
const keep = (action: KeyAction): KeyDecision => ({ action, toWidget: false });

/** Kitty-style Shift+Enter, so agents can tell a new line in the prompt from a submit. */
export const SHIFT_ENTER_SEQUENCE = "\x1b[13;2u";

export function decideKey(e: KeyLike, ctx: KeyContext): KeyDecision {
  const down = e.type === "keydown";
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key.toLowerCase();

  // A shortcut the document's capture-phase handler already took (Ctrl+K, Ctrl+1...): xterm.js
  // does not look at defaultPrevented and would still send the control byte to the bee.
  if (e.defaultPrevented) return keep("none");
  if (e.key === "Enter" && e.shiftKey && !mod && !e.altKey) {
    // Every phase is kept, so no carriage return follows on key press.
    return keep(down ? "shiftEnter" : "none");
  }
  if (!down) return pass;
  // Left to the document-level shortcuts.
  if (mod && e.shiftKey && (e.code === "KeyD" || e.code === "KeyG")) return keep("none");
  if (mod && key === "f" && !e.shiftKey && !e.altKey) return keep("openSearch");
  if (e.key === "Escape") return { action: "closeSearch", toWidget: true };
  if (mod && key === "c" && !e.shiftKey && !e.altKey) {
    if (ctx.hasSelection) return keep("copy");
    // Ctrl+C would make an agent quit its session; the user copies or uses its own keys instead.
    if (ctx.beeType === "agent") return keep("none");
    return pass;
  }
  if (e.ctrlKey && e.key === "v") return keep("paste");
  return pass;
}
