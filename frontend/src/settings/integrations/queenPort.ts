// Rules of the queen MCP port box. The settings key holds 0 for "let the server pick" or the port
// to bind at the next start; the tab's port is the one the running server is bound to (0 when
// none), so the two may differ until the program restarts.

export const MIN_CUSTOM_PORT = 1024;
export const MAX_CUSTOM_PORT = 65535;
/** Proposed when "Custom" is chosen while no server is bound. */
export const FALLBACK_CUSTOM_PORT = 6275;

/** The port a text names, or null unless it is a plain decimal integer in the custom range. */
export function parseCustomPort(text: string): number | null {
  if (!/^[0-9]+$/.test(text)) return null;
  const port = Number(text);
  return port >= MIN_CUSTOM_PORT && port <= MAX_CUSTOM_PORT ? port : null;
}

/** Choosing "Custom" keeps the bound port, so a running setup stays reachable after a restart. */
export function customPortFor(boundPort: number): number {
  return boundPort > 0 ? boundPort : FALLBACK_CUSTOM_PORT;
}

export function needsRestart(configuredPort: number, boundPort: number): boolean {
  return configuredPort !== 0 && boundPort > 0 && configuredPort !== boundPort;
}
