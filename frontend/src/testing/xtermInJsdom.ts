// The real xterm.js widget inside jsdom, which lacks the media queries xterm.js watches for the
// device pixel ratio.

import { Terminal } from "@xterm/xterm";

export function allowXtermInJsdom(): void {
  window.matchMedia ??= ((media: string) => ({
    matches: false,
    media,
    addEventListener() {},
    removeEventListener() {},
    addListener() {},
    removeListener() {},
  })) as unknown as typeof window.matchMedia;
}

/** A widget opened in a fresh element of the document. */
export function openTerminal(): Terminal {
  allowXtermInJsdom();
  const element = document.createElement("div");
  document.body.appendChild(element);
  const terminal = new Terminal();
  terminal.open(element);
  return terminal;
}

/** Resolves once the widget has parsed everything written to it so far. */
export const parsed = (terminal: Terminal, text = "") => new Promise<void>((resolve) => terminal.write(text, resolve));
