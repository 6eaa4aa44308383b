// The updater: a check against the manifest the application was built with, and the download and
// install of what it found. The desktop verifies the package's signature before installing; a
// package that fails it makes the install call fail.

import { invoke } from "../ipc";

export interface AvailableUpdate {
  /** The desktop's handle of the found update, passed back to install it. */
  rid: number;
  version: string;
  currentVersion: string;
}

/** The available update, or null when the running version is current. */
export async function checkUpdate(): Promise<AvailableUpdate | null> {
  const found = await invoke<Partial<AvailableUpdate> | null>("plugin:updater|check");
  if (!found || typeof found.version !== "string" || typeof found.rid !== "number") return null;
  return {
    rid: found.rid,
    version: found.version,
    currentVersion: typeof found.currentVersion === "string" ? found.currentVersion : "",
  };
}

export function downloadAndInstall(update: AvailableUpdate): Promise<void> {
  return invoke<void>("plugin:updater|download_and_install", { rid: update.rid });
}
