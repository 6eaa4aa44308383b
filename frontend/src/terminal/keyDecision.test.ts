import { decideKey, type KeyContext } from "./keyDecision";

type Key = Partial<
  Pick<KeyboardEvent, "type" | "key" | "code" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey" | "defaultPrevented">
>;
const key = (k: Key) => ({
  type: "keydown",
  key: "",
  code: "",
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  defaultPrevented: false,
  ...k,
});

const command: KeyContext = { hasSelection: false, beeType: "command" };
const agent: KeyContext = { hasSelection: false, beeType: "agent" };
const selected: KeyContext = { hasSelection: true, beeType: "agent" };

const stopped: KeyContext = { hasSelection: false, beeType: "command", stopped: true };
const blocked: KeyContext = { hasSelection: false, beeType: "command", blocked: true };
const ctrl = (letter: string, more: Key = {}): Key => ({
  key: more.shiftKey ? letter.toUpperCase() : letter,
  code: `Key${letter.toUpperCase()}`,
  ctrlKey: true,
  ...more,
});

test.each<[string, Key, KeyContext, string, boolean]>([
  // The shell's own keys reach the bee: readline, job control and full-screen programs use them.
  ...["w", "e", "d", "k", "t", "o", "f", "a", "r", "u", "l", "z"].map(
    (letter): [string, Key, KeyContext, string, boolean] => [
      `Ctrl+${letter.toUpperCase()} is the bee's`,
      ctrl(letter),
      command,
      "none",
      true,
    ],
  ),
  ["Ctrl+\\ is the bee's", { key: "\\", code: "Backslash", ctrlKey: true }, command, "none", true],
  ["Ctrl+Shift+D is the page's", ctrl("d", { shiftKey: true }), command, "none", false],
  ["Ctrl+Shift+W is the page's", ctrl("w", { shiftKey: true }), command, "none", false],
  ["Ctrl+Shift+F opens the search", ctrl("f", { shiftKey: true }), command, "openSearch", false],
  ["Escape closes the search and still reaches the program", { key: "Escape" }, command, "closeSearch", true],
  ["Shift+Enter sends the sequence", { key: "Enter", shiftKey: true }, command, "shiftEnter", false],
  ["Shift+Enter's key press is kept too", { type: "keypress", key: "Enter", shiftKey: true }, command, "none", false],
  ["Shift+Enter's key up is kept too", { type: "keyup", key: "Enter", shiftKey: true }, agent, "none", false],
  ["plain Enter is the widget's", { key: "Enter" }, command, "none", true],
  ["Ctrl+C with a selection copies", ctrl("c"), selected, "copy", false],
  ["Ctrl+Shift+C with a selection copies", ctrl("c", { shiftKey: true }), selected, "copy", false],
  ["Ctrl+Shift+C without a selection does nothing", ctrl("c", { shiftKey: true }), command, "none", false],
  ["Ctrl+C never reaches an agent", ctrl("c"), agent, "none", false],
  ["Ctrl+C interrupts a command", ctrl("c"), command, "none", true],
  ["Ctrl+C interrupts a terminal", ctrl("c"), { hasSelection: false, beeType: "terminal" }, "none", true],
  ["Ctrl+V pastes", ctrl("v"), command, "paste", false],
  ["Ctrl+Shift+V pastes", ctrl("v", { shiftKey: true }), command, "paste", false],
  // Caps Lock makes the key text a capital without Shift.
  ["Ctrl+V with Caps Lock pastes", { key: "V", code: "KeyV", ctrlKey: true }, command, "paste", false],
  [
    "Ctrl+Shift+V with Caps Lock pastes",
    { key: "v", code: "KeyV", ctrlKey: true, shiftKey: true },
    command,
    "paste",
    false,
  ],
  ["Ctrl+V on a Cyrillic layout pastes", { key: "м", code: "KeyV", ctrlKey: true }, command, "paste", false],
  ["Ctrl+V's key up is the widget's", { type: "keyup", key: "v", code: "KeyV", ctrlKey: true }, command, "none", true],
  ["Tab reaches a running bee", { key: "Tab", code: "Tab" }, command, "none", true],
  ["Tab leaves a stopped bee's widget", { key: "Tab", code: "Tab" }, stopped, "none", false],
  ["no key reaches the bee under a dialog", { key: "a", code: "KeyA" }, blocked, "none", false],
  ["no Escape reaches the bee under the settings", { key: "Escape", code: "Escape" }, blocked, "none", false],
  ["a letter is the widget's", { key: "a" }, agent, "none", true],
  [
    "a key an app shortcut took never reaches the bee",
    { key: "1", code: "Digit1", ctrlKey: true, defaultPrevented: true },
    command,
    "none",
    false,
  ],
])("%s", (_what, event, ctx, action, toWidget) => {
  expect(decideKey(key(event), ctx)).toEqual({ action, toWidget });
});
