// An automatic restart keeps the crashed run's output on screen: the restart would clear and reset
// the widget, so the crash message was gone two seconds after the crash. Instead the widget gets
// a line that marks the restart, after the modes a crashed program may have left set (the
// alternate screen, mouse reporting, hidden cursor, colours) are put back. A restart the user asks
// for still clears.

import { useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { listen } from "../core";
import type { BridgeTerminal } from "./ptyBridge";

// Leaves the alternate screen, soft-resets the terminal's modes and colours, and ends every mouse
// reporting mode: what a full reset would have undone, without erasing the buffer.
const UNDO_PROGRAM_MODES = "\x1b[?1049l\x1b[!p\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[0m";

// The palette's blue, in italics: apart from the program's own output, and readable (5.0:1 on the
// light background, 6.6:1 on the dark one, where the dim attribute gave 3.4:1 in the light theme).
const MARK = "\x1b[3;34m";

export function restartSeparator(notice: string): string {
  return `${UNDO_PROGRAM_MODES}\r\n${MARK}── ${notice} ──\x1b[0m\r\n`;
}

/** The connection's view of the widget: its clear and reset become the separator once expected. */
export function keepOutputOnAutoRestart(terminal: BridgeTerminal, notice: () => string) {
  let expected = false;
  const kept = new Proxy(terminal, {
    get(target, key) {
      if (expected && key === "clear") return () => {};
      if (expected && key === "reset") {
        return () => {
          expected = false;
          target.write(restartSeparator(notice()));
        };
      }
      const value: unknown = Reflect.get(target, key, target);
      return typeof value === "function" ? value.bind(target) : value;
    },
  });
  return {
    terminal: kept,
    /** The next clear and reset belong to an automatic restart. */
    expect: () => void (expected = true),
    /** The next restart is the user's: it clears as before. */
    forget: () => void (expected = false),
  };
}

/**
 * The widget a view hands its connection: it hears the bee's automatic and manual restarts, as
 * the connection does, and keeps the output across the automatic ones that will happen.
 */
export function useOutputKeptOnAutoRestart<T extends BridgeTerminal>(
  beeId: string,
  terminal: T,
  restartsByItself: boolean,
  notice: () => string,
): BridgeTerminal {
  const latest = useRef({ restartsByItself, notice });
  useLayoutEffect(() => {
    latest.current = { restartsByItself, notice };
  });
  const kept = useMemo(() => keepOutputOnAutoRestart(terminal, () => latest.current.notice()), [terminal]);
  useEffect(() => {
    let disposed = false;
    const removers: (() => void)[] = [];
    const add = (event: string, handler: () => void) =>
      listen(event, () => !disposed && handler()).then(
        (remove) => (disposed ? remove() : removers.push(remove)),
        () => {},
      );
    void add(`bee:auto-restart:${beeId}`, () => {
      if (latest.current.restartsByItself) kept.expect();
    });
    void add(`bee:manual-restart:${beeId}`, kept.forget);
    return () => {
      disposed = true;
      removers.forEach((remove) => remove());
    };
  }, [beeId, kept]);
  return kept.terminal;
}
