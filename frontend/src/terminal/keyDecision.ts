// What the terminal's own key handler does with a key event before xterm.js sees it. Pure: the
// view carries the action out.

import { keyName } from "../app/keyTable";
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
  /** The bee does not run: Tab leaves the widget for the overlay's Start button. */
  stopped?: boolean;
  /** A modal dialog or the settings view is open: no key reaches the bee. */
  blocked?: boolean;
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
  // A shortcut the document's capture-phase handler already took (Ctrl+Shift+K, Ctrl+1...):
  // xterm.js does not look at defaultPrevented and would still send the control byte to the bee.
  if (e.defaultPrevented || ctx.blocked) return keep("none");
  const ctrl = e.ctrlKey && !e.altKey && !e.metaKey;
  if (e.key === "Enter" && e.shiftKey && !e.ctrlKey && !e.metaKey && !e.altKey) {
    // Every phase is kept, so no carriage return follows on key press.
    return keep(e.type === "keydown" ? "shiftEnter" : "none");
  }
  if (e.type !== "keydown") return pass;
  const name = keyName(e);
  if (ctrl && e.shiftKey && name === "F") return keep("openSearch");
  if (e.key === "Escape") return { action: "closeSearch", toWidget: true };
  if (ctrl && name === "C") {
    if (ctx.hasSelection) return keep("copy");
    // Ctrl+Shift+C copies or does nothing; it never interrupts.
    if (e.shiftKey) return keep("none");
    // Ctrl+C would make an agent quit its session; the user copies or uses its own keys instead.
    if (ctx.beeType === "agent") return keep("none");
    return pass;
  }
  // Ctrl+V pastes too (not readline's quoted insert), read by letter so Caps Lock changes nothing.
  if (ctrl && name === "V") return keep("paste");
  if (e.key === "Tab" && ctx.stopped && !e.ctrlKey && !e.altKey && !e.metaKey) return keep("none");
  // Ctrl+Shift with a letter is the page's, never a byte for the bee.
  if (ctrl && e.shiftKey && name !== null && /^[A-Z]$/.test(name)) return keep("none");
  return pass;
}
