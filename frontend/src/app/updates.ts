// The update check at start: a question when an update exists, and on yes its download, install
// and a relaunch. Nothing is ever shown for "no update", "Later" or a failure.

import { dialogs, updater } from "../core";

export const UPDATE_CHECK_DELAY_MS = 5000;

export function updateQuestionText(version: string, currentVersion: string): string {
  return (
    `Marplune ${version} is available. You're currently on ${currentVersion}.\n\n` +
    "Would you like to download and install it?"
  );
}

/** Runs silently: it is called only at start, where a failure must not show anything. */
export async function checkForUpdates(): Promise<void> {
  try {
    const update = await updater.check();
    if (!update) return;
    const accepted = await dialogs.ask({
      title: "Update available",
      message: updateQuestionText(update.version, update.currentVersion),
      kind: "info",
      yesLabel: "Update",
      noLabel: "Later",
    });
    if (!accepted) return;
    // Install fails for a package whose signature does not verify; the running version stays.
    await updater.downloadAndInstall(update);
    await updater.relaunch();
  } catch {
    // Silent by design: the next start checks again.
  }
}
