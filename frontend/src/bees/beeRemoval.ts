// Stopping, removing and closing bees, shared by the sidebar, the tab bar and mod+W. Kills are
// fire-and-forget: the store is updated as if the kill had succeeded.

import { translate } from "../i18n";
import * as core from "../core";
import { holdAutoRestart } from "./autoRestart";
import { useBeeStore, type BeeRecord, type BeeType } from "../stores/beeStore";
import { showChosenBee } from "../terminal/focusOnShow";

const CLOSE_TITLE: Record<BeeType, string> = {
  agent: "confirm.closeAgent",
  terminal: "confirm.closeTerminal",
  command: "confirm.closeCommand",
};
const REMOVE_TITLE: Record<BeeType, string> = {
  agent: "confirm.removeAgent",
  terminal: "confirm.removeTerminal",
  command: "confirm.removeCommand",
};

/** The type word inside a sentence ("This agent is running..."), in the page's language. */
const TYPE_WORD: Record<BeeType, string> = {
  agent: "confirm.typeAgent",
  terminal: "confirm.typeTerminal",
  command: "confirm.typeCommand",
};

/** Asks whether to remove (or, while it runs, close) the bee; true for yes. */
export function confirmRemoval(bee: BeeRecord): Promise<boolean> {
  const running = bee.status === "running";
  return core.dialogs.ask({
    title: translate(running ? CLOSE_TITLE[bee.type] : REMOVE_TITLE[bee.type]),
    message: running
      ? translate("confirm.runningWarning", { type: translate(TYPE_WORD[bee.type]) })
      : translate("confirm.removeWarning", { name: bee.name }),
    kind: "warning",
    yesLabel: translate(running ? "confirm.close" : "confirm.remove"),
    noLabel: translate("confirm.cancel"),
  });
}

/** Stops the bee, also while it waits for its automatic restart after a crash. */
export function stopBee(id: string): void {
  holdAutoRestart(id);
  void core.bees.kill(id);
  useBeeStore.getState().updateBeeStatus(id, "stopped");
}

/** The bee shown after `id` closes: the one before it in its project, else the one after. */
export function successorOf(id: string): string | null {
  const { bees } = useBeeStore.getState();
  const bee = bees.get(id);
  if (!bee) return null;
  const siblings = [...bees.values()].filter((b) => b.projectId === bee.projectId);
  const at = siblings.findIndex((b) => b.id === id);
  return siblings[at - 1]?.id ?? siblings[at + 1]?.id ?? null;
}

/** Closes the bee after the question: kills it when it runs, removes it, and shows its successor. */
export async function closeBee(id: string): Promise<void> {
  const bee = useBeeStore.getState().bees.get(id);
  if (!bee) return;
  // A terminal whose shell has ended closes at once; one that runs may hold the user's work.
  const asks = bee.type !== "terminal" || bee.status === "running";
  if (asks && !(await confirmRemoval(bee))) return;
  const successor = successorOf(id);
  const current = useBeeStore.getState().bees.get(id);
  if (!current) return;
  if (current.status === "running") stopBee(id);
  useBeeStore.getState().removeBee(id);
  if (successor !== null && useBeeStore.getState().bees.has(successor)) {
    showChosenBee(successor);
  }
}

/** Removes the bee after the question, without changing the project file or the selection. */
export async function removeAfterQuestion(id: string): Promise<void> {
  const bee = useBeeStore.getState().bees.get(id);
  if (!bee || !(await confirmRemoval(bee))) return;
  if (useBeeStore.getState().bees.get(id)?.status === "running") stopBee(id);
  useBeeStore.getState().removeBee(id);
}
