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

test.each<[string, Key, KeyContext, string, boolean]>([
  [
    "Ctrl+Shift+D is left to the app",
    { key: "D", code: "KeyD", ctrlKey: true, shiftKey: true },
    command,
    "none",
    false,
  ],
  [
    "Meta+Shift+G is left to the app",
    { key: "G", code: "KeyG", metaKey: true, shiftKey: true },
    command,
    "none",
    false,
  ],
  ["Ctrl+F opens the search", { key: "f", code: "KeyF", ctrlKey: true }, command, "openSearch", false],
  ["Ctrl+Shift+F is the widget's", { key: "F", code: "KeyF", ctrlKey: true, shiftKey: true }, command, "none", true],
  ["Escape closes the search and still reaches the program", { key: "Escape" }, command, "closeSearch", true],
  ["Shift+Enter sends the sequence", { key: "Enter", shiftKey: true }, command, "shiftEnter", false],
  ["Shift+Enter's key press is kept too", { type: "keypress", key: "Enter", shiftKey: true }, command, "none", false],
  ["Shift+Enter's key up is kept too", { type: "keyup", key: "Enter", shiftKey: true }, agent, "none", false],
  ["plain Enter is the widget's", { key: "Enter" }, command, "none", true],
  ["Ctrl+C with a selection copies", { key: "c", ctrlKey: true }, selected, "copy", false],
  ["Meta+C with a selection copies", { key: "c", metaKey: true }, selected, "copy", false],
  ["Ctrl+C never reaches an agent", { key: "c", ctrlKey: true }, agent, "none", false],
  ["Ctrl+C interrupts a command", { key: "c", ctrlKey: true }, command, "none", true],
  [
    "Ctrl+C interrupts a terminal",
    { key: "c", ctrlKey: true },
    { hasSelection: false, beeType: "terminal" },
    "none",
    true,
  ],
  ["Ctrl+Shift+C is the widget's", { key: "C", ctrlKey: true, shiftKey: true }, selected, "none", true],
  ["Ctrl+V pastes", { key: "v", ctrlKey: true }, command, "paste", false],
  ["Ctrl+V's key up is the widget's", { type: "keyup", key: "v", ctrlKey: true }, command, "none", true],
  ["Meta+V is the widget's", { key: "v", metaKey: true }, command, "none", true],
  ["a letter is the widget's", { key: "a" }, agent, "none", true],
  [
    "a key an app shortcut took never reaches the bee",
    { key: "k", ctrlKey: true, defaultPrevented: true },
    command,
    "none",
    false,
  ],
])("%s", (_what, event, ctx, action, toWidget) => {
  expect(decideKey(key(event), ctx)).toEqual({ action, toWidget });
});
