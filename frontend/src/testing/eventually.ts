// Waits in the page's tests end at their condition; this bound is reached only by a hang, so a
// loaded machine makes a suite slow, never red (a page test's own waits take milliseconds).
export const HANG_LIMIT_MS = 20_000;

/** Retries `assertion` until it passes, and returns what it returned; fails only after the hang bound. */
export function eventually<T>(assertion: () => T | Promise<T>): Promise<T> {
  return vi.waitFor(assertion, { timeout: HANG_LIMIT_MS });
}
