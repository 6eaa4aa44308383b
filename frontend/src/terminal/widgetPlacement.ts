// Where a widget's DOM lives. A hidden view's widget is kept out of the document: a view that has
// never been shown holds no DOM at all (xterm.js parses output into its buffer without being
// opened), and one shown before is lifted out when hidden again. A hundred mounted views would
// otherwise each add their rows, helpers and style sheet to every style and layout pass of the
// page, though nobody sees them.

import type { Terminal } from "@xterm/xterm";

type PlacedTerminal = Pick<Terminal, "element" | "open" | "blur" | "parser">;

/** Puts the widget into `container`: opens it there the first time, moves it back after that. */
export function placeWidget(terminal: PlacedTerminal, container: HTMLElement): void {
  const element = terminal.element;
  if (!element) terminal.open(container);
  else if (element.parentElement !== container) container.appendChild(element);
}

/** Takes the widget's DOM out of the document; `placeWidget` puts it back as it was. */
export function liftWidget(terminal: PlacedTerminal): void {
  const element = terminal.element;
  if (!element) return;
  // A focused element leaves the document without a blur event; the widget must see one, so it
  // stops drawing its cursor as focused and a program that asked for focus reports gets one.
  if (element.contains(document.activeElement)) terminal.blur();
  element.remove();
}

/** OSC codes whose answers and effects xterm.js keeps in its palette, which exists once it is opened. */
const PALETTE_OSC_CODES = [4, 10, 11, 12] as const;

/**
 * Before its first show, a widget that meets a palette query or change is opened outside the
 * document, so it answers and keeps colours exactly as an opened one does. Register before
 * `leaveColorQueriesToPage`: xterm.js asks the newest handler first, so the plain OSC 10/11
 * queries the page answers still open nothing.
 */
export function openForPaletteRequests(terminal: PlacedTerminal): void {
  for (const code of PALETTE_OSC_CODES) {
    terminal.parser.registerOscHandler(code, () => {
      if (!terminal.element) terminal.open(document.createElement("div"));
      // Not handled here: xterm.js's own handler answers or applies it.
      return false;
    });
  }
}
