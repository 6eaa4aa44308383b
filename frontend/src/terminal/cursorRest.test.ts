// With the real xterm.js widget: a shown terminal's cursor stops blinking after a quiet spell and
// blinks again on input, output or focus.

import type { Terminal } from "@xterm/xterm";
import { openTerminal } from "../testing/xtermInJsdom";
import { CURSOR_REST_AFTER_MS, CURSOR_RESTING_CLASS, restCursorWhenIdle } from "./cursorRest";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function shownWithRest(): { terminal: Terminal; container: HTMLElement; stop: () => void } {
  const terminal = openTerminal();
  const container = terminal.element!.parentElement!;
  return { terminal, container, stop: restCursorWhenIdle(terminal, container) };
}

const resting = (container: HTMLElement) => container.classList.contains(CURSOR_RESTING_CLASS);

test("the cursor blinks through a quiet spell just short of the limit and rests at it", async () => {
  const { container } = shownWithRest();
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS - 1);
  expect(resting(container)).toBe(false);
  await vi.advanceTimersByTimeAsync(1);
  expect(resting(container)).toBe(true);
});

test.each<[string, (terminal: Terminal, container: HTMLElement) => void]>([
  ["a keystroke", (terminal) => terminal.input("x")],
  ["output", (terminal) => terminal.write("building…\r\n")],
  ["the focus", (_terminal, container) => container.dispatchEvent(new FocusEvent("focusin", { bubbles: true }))],
])("%s wakes a resting cursor and, midway through a spell, puts its rest off", async (_what, act) => {
  const { terminal, container } = shownWithRest();
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  expect(resting(container)).toBe(true);

  act(terminal, container);
  await vi.advanceTimersByTimeAsync(0);
  expect(resting(container)).toBe(false);

  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS / 2);
  act(terminal, container);
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS - 1);
  expect(resting(container)).toBe(false);
  await vi.advanceTimersByTimeAsync(1);
  expect(resting(container)).toBe(true);
});

test("once ended, the cursor blinks and nothing puts it to rest", async () => {
  const { terminal, container, stop } = shownWithRest();
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  stop();
  expect(resting(container)).toBe(false);
  terminal.input("x");
  await vi.advanceTimersByTimeAsync(3 * CURSOR_REST_AFTER_MS);
  expect(resting(container)).toBe(false);
});
