// Stops a shown terminal's cursor blinking once nothing has happened in it for a while, as desktop
// terminals do (GTK's own cursor-blink-timeout is 10 s), and starts it again on the next input,
// output, focus, key or pointer press. The widget draws its blink as a CSS animation that keeps
// the page painting while it runs, so an idle shown terminal would otherwise cost the web process
// about a tenth of a core for good. Covers a blink asked for by the program (DECSCUSR) as well as
// the option's, and the engine's own caret in the widget's hidden text field: nobody sees it, yet
// while that field has the focus every blink of it costs the window a round of frames, so a
// resting field is read-only, which has no caret.

import type { Terminal } from "@xterm/xterm";
import "./cursorRest.css";

/** How long the cursor goes on blinking after the last input, output or focus. */
export const CURSOR_REST_AFTER_MS = 10_000;

/** The class on the widget's container that holds its cursor still. */
export const CURSOR_RESTING_CLASS = "quab-cursor-resting";

type RestingTerminal = Pick<Terminal, "onData" | "onWriteParsed" | "textarea" | "options">;

// The engine looks again at whether a focused field has a caret only when its selection changes:
// a read-only flag alone leaves a blinking caret blinking. Selecting across one more character and
// back makes it look, and leaves the field's text and selection as they were (setting a value
// fires no input event).
function recheckCaret(field: HTMLTextAreaElement): void {
  if (field.ownerDocument.activeElement !== field) return;
  const { value, selectionStart, selectionEnd, selectionDirection } = field;
  field.value = `${value} `;
  field.setSelectionRange(0, field.value.length);
  field.value = value;
  field.setSelectionRange(selectionStart, selectionEnd, selectionDirection ?? undefined);
}

/**
 * Lets the cursor of the widget in `container` blink while something happens and rest after
 * `CURSOR_REST_AFTER_MS` without input, output, focus or a press. Returns the function that ends
 * it (the cursor blinks again wherever the widget goes next).
 */
export function restCursorWhenIdle(terminal: RestingTerminal, container: HTMLElement): () => void {
  let lastActivity = Date.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  // A composition (an input method's text not yet committed) lives in the text field: the user
  // may pause over it for long, and a read-only field would end it.
  let composing = false;
  const rest = (resting: boolean) => {
    container.classList.toggle(CURSOR_RESTING_CLASS, resting);
    const field = terminal.textarea;
    if (!field) return;
    const readOnly = resting || terminal.options.disableStdin === true;
    if (field.readOnly === readOnly) return;
    field.readOnly = readOnly;
    recheckCaret(field);
  };

  // One timer per quiet spell, not one per event: activity only moves the time it looks back to.
  const restIfQuiet = () => {
    const quietFor = composing ? 0 : Date.now() - lastActivity;
    if (quietFor >= CURSOR_REST_AFTER_MS) {
      timer = undefined;
      rest(true);
    } else {
      timer = setTimeout(restIfQuiet, CURSOR_REST_AFTER_MS - quietFor);
    }
  };
  const wake = () => {
    lastActivity = Date.now();
    if (timer !== undefined) return;
    rest(false);
    timer = setTimeout(restIfQuiet, CURSOR_REST_AFTER_MS);
  };

  timer = setTimeout(restIfQuiet, CURSOR_REST_AFTER_MS);
  const input = terminal.onData(wake);
  const output = terminal.onWriteParsed(wake);
  const compositionStarts = () => {
    composing = true;
    wake();
  };
  const compositionEnds = () => {
    composing = false;
    wake();
  };
  // Presses and compositions are listened to in the capture phase: they make the text field
  // writable again before the widget and the engine handle the key, the paste or the text.
  const listeners: [string, () => void, boolean][] = [
    ["focusin", wake, false],
    ["keydown", wake, true],
    ["mousedown", wake, true],
    ["compositionstart", compositionStarts, true],
    ["compositionend", compositionEnds, true],
  ];
  for (const [type, listener, capture] of listeners) container.addEventListener(type, listener, capture);
  return () => {
    clearTimeout(timer);
    input.dispose();
    output.dispose();
    for (const [type, listener, capture] of listeners) container.removeEventListener(type, listener, capture);
    rest(false);
  };
}
