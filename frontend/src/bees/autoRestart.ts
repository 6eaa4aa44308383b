// A crashed bee whose configuration restarts it is brought back by the core about 2 s after the
// crash, again and again while it keeps crashing. The user's Stop puts a hold on that: the kill
// ends the core's pending restart, and the held bee's view ignores a restart notice that was
// already on its way. The next start the user asks for lifts the hold.

import { create } from "zustand";
import { findBeeEntry } from "../project/beeEntry";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";

interface AutoRestartHolds {
  held: ReadonlySet<string>;
}

export const useAutoRestartHolds = create<AutoRestartHolds>()(() => ({ held: new Set() }));

export function holdAutoRestart(id: string): void {
  const { held } = useAutoRestartHolds.getState();
  if (!held.has(id)) useAutoRestartHolds.setState({ held: new Set(held).add(id) });
}

export function releaseAutoRestart(id: string): void {
  const { held } = useAutoRestartHolds.getState();
  if (!held.has(id)) return;
  const next = new Set(held);
  next.delete(id);
  useAutoRestartHolds.setState({ held: next });
}

/** Whether the crashed bee waits for its automatic restart, and so can be stopped. */
export function autoRestartPendingFor(
  bee: BeeRecord | undefined,
  project: ProjectRecord | undefined,
  held: boolean,
): boolean {
  if (!bee || bee.status !== "crashed" || held || bee.type === "terminal") return false;
  return findBeeEntry(bee, project?.config.bees)?.entry.auto_restart === true;
}

export function autoRestartPending(id: string): boolean {
  const bee = useBeeStore.getState().bees.get(id);
  const project = bee && useProjectStore.getState().projects.get(bee.projectId);
  return autoRestartPendingFor(bee, project, useAutoRestartHolds.getState().held.has(id));
}

/** Whether Stop acts on the bee: it runs, or it waits for its automatic restart. */
export function stoppable(bee: BeeRecord): boolean {
  return bee.status === "running" || autoRestartPending(bee.id);
}

/** The same, kept current while the bee, its project or the holds change. */
export function useAutoRestartPending(id: string): boolean {
  const bee = useBeeStore((s) => s.bees.get(id));
  const project = useProjectStore((s) => (bee ? s.projects.get(bee.projectId) : undefined));
  const held = useAutoRestartHolds((s) => s.held.has(id));
  return autoRestartPendingFor(bee, project, held);
}
