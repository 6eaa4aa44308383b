// Most calls from the stores ignore failure: the page carries on as if the call had succeeded.
// This keeps that choice in one place instead of a catch at every call site.

import { invoke } from "./ipc";

export async function invokeQuietly<T>(
  cmd: string,
  args?: Record<string, unknown>,
): Promise<T | undefined> {
  try {
    return await invoke<T>(cmd, args);
  } catch {
    return undefined;
  }
}
