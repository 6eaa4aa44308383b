// Placeholder for the page's bridge to the native core, kept only so the front end type-checks
// before the real bridge lands; every call fails as the page would outside the desktop window.

const unavailable = () => new Error("native bridge unavailable");

export async function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  void cmd;
  void args;
  throw unavailable();
}

export async function listen<T>(
  event: string,
  handler: (e: { payload: T }) => void,
): Promise<() => void> {
  void event;
  void handler;
  throw unavailable();
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  void event;
  void payload;
  throw unavailable();
}

export class Channel<T> {
  onmessage: (m: T) => void = () => {};
}
