// The one table of the page's keys: which action each key names, and how it is written. A shell
// and the programs in it use every Ctrl+<letter> and Ctrl+\, so while a terminal has the focus
// those keys are the bee's and the page's actions take Shift as well (Ctrl+Shift+T), as Linux
// terminals do; elsewhere plain Ctrl+<letter> works too. Keys no shell uses (Ctrl+1...9, Ctrl+,)
// are the page's everywhere. Pure: the hotkey handler, the terminal's key handler, Settings and
// the palette read it.

export type HotkeyAction =
  | "palette"
  | "settings"
  | "sidebar"
  | "openProject"
  | "newWorkspace"
  | "newTerminal"
  | "newAgent"
  | "newCommand"
  | "closeBee"
  | "viewChanges"
  | "openRemote"
  | "jumpToBee";

/** Keys the terminal pane handles itself, listed with the others. */
export type TerminalKeyAction = "search" | "copy" | "paste";

export type KeyGroup = "general" | "tabs" | "git" | "terminal" | "navigation";

/** The actions with a key of their own; the bee jumps take Ctrl+1 to Ctrl+9. */
export type KeyedAction = Exclude<HotkeyAction, "jumpToBee"> | TerminalKeyAction;

export interface KeyRow {
  action: KeyedAction;
  labelKey: string;
  group: KeyGroup;
  /** The key as written in a caption: a capital letter, "," or "\". */
  key: string;
  /**
   * "shift": a key a shell uses, so a terminal's key needs Shift too; "same": no shell uses it;
   * "terminal": a key of the terminal pane only, always with Shift.
   */
  inTerminal: "shift" | "same" | "terminal";
}

const KEYS: Record<KeyedAction, Omit<KeyRow, "action">> = {
  palette: { labelKey: "hotkeys.commandPalette", group: "general", key: "K", inTerminal: "shift" },
  settings: { labelKey: "hotkeys.settings", group: "general", key: ",", inTerminal: "same" },
  sidebar: { labelKey: "hotkeys.toggleSidebar", group: "general", key: "\\", inTerminal: "shift" },
  openProject: { labelKey: "hotkeys.openProject", group: "general", key: "O", inTerminal: "shift" },
  newWorkspace: { labelKey: "hotkeys.newWorkspace", group: "general", key: "N", inTerminal: "shift" },
  newTerminal: { labelKey: "hotkeys.newTerminal", group: "tabs", key: "T", inTerminal: "shift" },
  newAgent: { labelKey: "hotkeys.newAgent", group: "tabs", key: "E", inTerminal: "shift" },
  newCommand: { labelKey: "hotkeys.newCommand", group: "tabs", key: "D", inTerminal: "shift" },
  closeBee: { labelKey: "hotkeys.closeTab", group: "tabs", key: "W", inTerminal: "shift" },
  viewChanges: { labelKey: "hotkeys.viewChanges", group: "git", key: "G", inTerminal: "shift" },
  openRemote: { labelKey: "hotkeys.openGithub", group: "git", key: "B", inTerminal: "shift" },
  search: { labelKey: "hotkeys.search", group: "terminal", key: "F", inTerminal: "terminal" },
  copy: { labelKey: "hotkeys.copy", group: "terminal", key: "C", inTerminal: "terminal" },
  paste: { labelKey: "hotkeys.paste", group: "terminal", key: "V", inTerminal: "terminal" },
};

export const KEY_TABLE: readonly KeyRow[] = Object.entries(KEYS).map(([action, row]) => ({
  action: action as KeyedAction,
  ...row,
}));

export const KEY_GROUPS: readonly KeyGroup[] = ["general", "tabs", "git", "terminal", "navigation"];

export type KeyLike = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">;

/**
 * The key the event names, in the table's spelling: a capital letter, a digit, "," or "\".
 * Letters are read from the key text in any case (Caps Lock, Shift) and, for a layout whose
 * letters are not Latin, from the key's place.
 */
export function keyName(e: Pick<KeyboardEvent, "key" | "code">): string | null {
  if (/^[a-z]$/i.test(e.key)) return e.key.toUpperCase();
  const letter = /^Key([A-Z])$/.exec(e.code);
  if (letter) return letter[1];
  const digit = /^Digit([1-9])$/.exec(e.code);
  if (digit) return digit[1];
  if (e.code === "Comma" || e.key === ",") return ",";
  if (e.code === "Backslash" || e.key === "\\" || e.key === "|") return "\\";
  return null;
}

export interface KeyMatch {
  action: HotkeyAction;
  /** For `jumpToBee`: the bee's place, 1 to 9. */
  n?: number;
}

/**
 * The page's action for a key, or null when the key is not the page's (then it belongs to the
 * focused element: a terminal's Ctrl+W deletes a word). Ctrl alone is the modifier: the Super
 * key (Meta) belongs to the desktop.
 */
export function matchKey(e: KeyLike, inTerminal: boolean): KeyMatch | null {
  if (!e.ctrlKey || e.altKey || e.metaKey) return null;
  const name = keyName(e);
  if (name === null) return null;
  if (/^[1-9]$/.test(name)) return e.shiftKey ? null : { action: "jumpToBee", n: Number(name) };
  const row = KEY_TABLE.find((r) => r.key === name);
  if (!row || row.inTerminal === "terminal") return null;
  const action = row.action as HotkeyAction;
  if (row.inTerminal === "same") return e.shiftKey ? null : { action };
  // Outside a terminal, with or without Shift: the caption shown in a terminal works everywhere.
  return e.shiftKey || !inTerminal ? { action } : null;
}

/** The caption of a row's key where the user is: "Ctrl+Shift+T" in a terminal, else "Ctrl+T". */
export function keyCaption(row: Pick<KeyRow, "key" | "inTerminal">, inTerminal: boolean): string {
  const shift = row.inTerminal === "terminal" || (row.inTerminal === "shift" && inTerminal);
  return `Ctrl+${shift ? "Shift+" : ""}${row.key}`;
}

/** The caption of an action's key where the user is. */
export function captionOf(action: KeyedAction, inTerminal: boolean): string {
  return keyCaption(KEYS[action], inTerminal);
}

/** Whether the element is a terminal widget's, where the shell's keys go to the bee. */
export function isInTerminal(element: EventTarget | Element | null): boolean {
  return element instanceof Element && element.closest(".xterm") !== null;
}
