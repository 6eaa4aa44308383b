// X selections in a terminal pane, as Linux terminals have them: what the user selects in the widget
// becomes the PRIMARY selection, as the widget's own text with its line breaks, and a middle click
// pastes PRIMARY into the bee. The webview's own middle-click paste (the clipboard or its own idea of
// PRIMARY, into the widget's hidden text field) is held back, so one click pastes once.

import type { IDisposable, Terminal } from "@xterm/xterm";
import { files } from "../core";
import "./primarySelection.css";

const MIDDLE_BUTTON = 1;

type SelectionWidget = Pick<Terminal, "getSelection" | "onSelectionChange" | "modes">;

/**
 * Writes the widget's selection to PRIMARY while it changes: one write in flight at a time, the
 * latest text written last, so a drag neither floods the core nor leaves PRIMARY a step behind.
 */
function followSelection(terminal: SelectionWidget): IDisposable {
  let writing = false;
  let next: string | null = null;
  const flush = () => {
    if (writing || next === null) return;
    const text = next;
    next = null;
    writing = true;
    void files
      .setPrimarySelection(text)
      .catch(() => {})
      .finally(() => {
        writing = false;
        flush();
      });
  };
  return terminal.onSelectionChange(() => {
    // A cleared selection leaves PRIMARY as it was: what was selected stays pasteable.
    const text = terminal.getSelection();
    if (text === "") return;
    next = text;
    flush();
  });
}

/**
 * Connects a shown widget's element to PRIMARY; `paste` takes the text as the user's paste (the
 * connection's input route). A program that reads the mouse gets the middle click instead, unless
 * Shift is held, as in xterm. The remover undoes every listener.
 */
export function wirePrimarySelection(
  terminal: SelectionWidget,
  element: HTMLElement,
  paste: (text: string) => void,
): () => void {
  const selection = followSelection(terminal);
  let middleGesture = false;
  let gestureEnd: ReturnType<typeof setTimeout> | undefined;

  const pastesHere = (e: MouseEvent) => terminal.modes.mouseTrackingMode === "none" || e.shiftKey;

  const onDown = (e: MouseEvent) => {
    if (e.button !== MIDDLE_BUTTON) return;
    clearTimeout(gestureEnd);
    middleGesture = true;
    if (!pastesHere(e)) return;
    e.preventDefault();
    void files.primarySelection().then(
      (text) => {
        if (typeof text === "string" && text !== "") paste(text);
      },
      () => {},
    );
  };
  const onUp = (e: MouseEvent) => {
    if (!middleGesture || e.button !== MIDDLE_BUTTON) return;
    e.preventDefault();
    // The webview pastes during the release's default handling, before the next task.
    gestureEnd = setTimeout(() => (middleGesture = false), 0);
  };
  // Any middle click, reported to a program or not, keeps the webview's paste out.
  const onPaste = (e: Event) => {
    if (!middleGesture) return;
    e.preventDefault();
    e.stopImmediatePropagation();
  };

  element.addEventListener("mousedown", onDown, true);
  element.addEventListener("mouseup", onUp, true);
  element.addEventListener("paste", onPaste, true);
  return () => {
    selection.dispose();
    clearTimeout(gestureEnd);
    element.removeEventListener("mousedown", onDown, true);
    element.removeEventListener("mouseup", onUp, true);
    element.removeEventListener("paste", onPaste, true);
  };
}
