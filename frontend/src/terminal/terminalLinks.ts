// Where a link in a terminal may lead: a program's output is outside input, so only web and mail
// addresses open, and they open in the desktop's own handler, never in the window.

import { openUrl } from "../core";

const OPENED_SCHEMES = new Set(["http:", "https:", "mailto:"]);

/** Whether a link a program printed may be opened. */
export function terminalLinkOpens(uri: string): boolean {
  try {
    return OPENED_SCHEMES.has(new URL(uri).protocol);
  } catch {
    return false;
  }
}

/** Opens a link of the terminal, plain or OSC 8, with the desktop's handler; others do nothing. */
export function openTerminalLink(uri: string): void {
  if (terminalLinkOpens(uri)) openUrl(uri);
}
