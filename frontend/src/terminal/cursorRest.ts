// Stops a shown terminal's cursor blinking once nothing has happened in it for a while, as desktop
// terminals do (GTK's own cursor-blink-timeout is 10 s), and starts it again on the next input,
// output or focus. The widget draws its blink as a CSS animation that keeps the page painting
// while it runs, so an idle shown terminal would otherwise cost the web process about a tenth of
// a core for good. Covers a blink asked for by the program (DECSCUSR) as well as the option's.

import type { Terminal } from "@xterm/xterm";
import "./cursorRest.css";

/** How long the cursor goes on blinking after the last input, output or focus. */
export const CURSOR_REST_AFTER_MS = 10_000;

/** The class on the widget's container that holds its cursor still. */
export const CURSOR_RESTING_CLASS = "quab-cursor-resting";

type RestingTerminal = Pick<Terminal, "onData" | "onWriteParsed">;

/**
 * Lets the cursor of the widget in `container` blink while something happens and rest after
 * `CURSOR_REST_AFTER_MS` without input, output or focus. Returns the function that ends it (the
 * cursor blinks again wherever the widget goes next).
 */
export function restCursorWhenIdle(terminal: RestingTerminal, container: HTMLElement): () => void {
  let lastActivity = Date.now();
  let timer: ReturnType<typeof setTimeout> | undefined;

  // One timer per quiet spell, not one per event: activity only moves the time it looks back to.
  const restIfQuiet = () => {
    const quietFor = Date.now() - lastActivity;
    if (quietFor >= CURSOR_REST_AFTER_MS) {
      timer = undefined;
      container.classList.add(CURSOR_RESTING_CLASS);
    } else {
      timer = setTimeout(restIfQuiet, CURSOR_REST_AFTER_MS - quietFor);
    }
  };
  const wake = () => {
    lastActivity = Date.now();
    if (timer !== undefined) return;
    container.classList.remove(CURSOR_RESTING_CLASS);
    timer = setTimeout(restIfQuiet, CURSOR_REST_AFTER_MS);
  };

  timer = setTimeout(restIfQuiet, CURSOR_REST_AFTER_MS);
  const input = terminal.onData(wake);
  const output = terminal.onWriteParsed(wake);
  container.addEventListener("focusin", wake);
  return () => {
    clearTimeout(timer);
    input.dispose();
    output.dispose();
    container.removeEventListener("focusin", wake);
    container.classList.remove(CURSOR_RESTING_CLASS);
  };
}
