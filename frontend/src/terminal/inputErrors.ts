// Writes to a bee that the core refused, shown in the pane itself: the keys typed meanwhile are
// lost, and the user must see that where they type, not in a dialog. One line per run of refusals,
// so a user who keeps typing into a bee that stopped reading is not buried in copies of it.
// A bee that is gone ("Process not found") is no news here: the pane shows its status already.

const REFUSED_INPUT_PREFIX = "PTY error: ";

export interface InputErrors {
  accepted(): void;
  refused(error: unknown): void;
}

export function inputErrors(show: (line: string) => void): InputErrors {
  let shown = false;
  return {
    accepted() {
      shown = false;
    },
    refused(error) {
      const text = typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
      if (shown || !text.startsWith(REFUSED_INPUT_PREFIX)) return;
      shown = true;
      show(`\r\n\x1b[31m${text}\x1b[0m\r\n`);
    },
  };
}
