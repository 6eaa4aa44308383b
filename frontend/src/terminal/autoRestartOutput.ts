// The line an automatic restart puts between a crashed run's output and the next run's. The core
// keeps the crashed run's output ahead of the new run's and writes this line between them, so the
// widget and every later replay show each run. A restart the user asks for still clears.

// Puts back the modes a crashed program may have left set, without erasing anything: leaves the
// alternate screen when it is active, soft-resets modes and colours, and ends every mouse
// reporting mode. Leaving the alternate screen (1049) also restores the saved cursor, even where
// no alternate screen is active: saving the cursor first (DECSC, kept per screen) makes that
// restore a no-op on the normal screen, while on the alternate one the normal screen's own saved
// place is restored as usual.
const UNDO_PROGRAM_MODES = "\x1b7\x1b[?1049l\x1b[!p\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[0m";

// The palette's blue, in italics: apart from the program's own output, and readable (5.0:1 on the
// light background, 6.6:1 on the dark one, where the dim attribute gives 3.4:1 in the light theme).
const MARK = "\x1b[3;34m";

/** The separator: on a line of its own below the crashed run's last output. */
export function restartSeparator(notice: string): string {
  return `${UNDO_PROGRAM_MODES}\r\n${MARK}── ${notice} ──\x1b[0m\r\n`;
}
