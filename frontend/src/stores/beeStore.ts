// The bees the page knows, in display order, and which one is shown. Choosing the shown bee or the
// project settings is the UI store's, which closes the settings view with it.

import { create } from "zustand";
import type { BeeInfo } from "../core";
import type { BeeStatus } from "../types/quab";

export type BeeType = "agent" | "terminal" | "command";

/** The core's listing record of the bee, and what the page keeps beside it. */
export interface BeeRecord extends BeeInfo {
  /**
   * Key of the bee in its project's quab.yml; null for a bee this page alone keeps, which has no
   * entry (the queen's bees too); absent for terminals, whose name stands in.
   */
  configKey?: string | null;
  type: BeeType;
  projectId: string;
  /** Milliseconds since the epoch when the bee turned running. */
  startedAt: number | null;
  parentBeeId?: string;
  /** Set by a rename from the user; blocks renaming from the terminal title. */
  renamedManually?: boolean;
}

interface BeeState {
  bees: Map<string, BeeRecord>;
  activeBeeId: string | null;
  showProjectSettings: boolean;
  addBee: (bee: BeeRecord) => void;
  /** Adds them all in one update, in order. */
  addBees: (bees: readonly BeeRecord[]) => void;
  updateBeeStatus: (id: string, status: BeeStatus, exitCode?: number | null) => void;
  renameBee: (id: string, name: string, manual?: boolean) => void;
  /** The bee's entry in its project file is now under `key`. */
  setConfigKey: (id: string, key: string) => void;
  removeBee: (id: string) => void;
  clearBeesForProject: (projectId: string) => void;
  beesForProject: (projectId: string) => BeeRecord[];
}

function firstKey(map: Map<string, unknown>): string | null {
  const first = map.keys().next();
  return first.done ? null : first.value;
}

export const useBeeStore = create<BeeState>()((set, get) => ({
  bees: new Map(),
  activeBeeId: null,
  showProjectSettings: false,

  addBee: (bee) => get().addBees([bee]),

  addBees: (added) =>
    set((s) => {
      if (added.length === 0) return s;
      // Map.set on an existing key keeps its place, so a replaced bee stays where it was.
      const bees = new Map(s.bees);
      for (const bee of added) bees.set(bee.id, bee);
      return { bees, activeBeeId: s.activeBeeId ?? added[0].id };
    }),

  updateBeeStatus: (id, status, exitCode) =>
    set((s) => {
      const bee = s.bees.get(id);
      if (!bee) return s;
      let startedAt: number | null = null;
      if (status === "running") startedAt = bee.startedAt ?? Date.now();
      const code = exitCode ?? null;
      // A report of the state the bee is in already (a view attaching to a running bee) changes
      // nothing, so nothing that follows the bee renders again.
      if (bee.status === status && bee.exitCode === code && bee.startedAt === startedAt) return s;
      const bees = new Map(s.bees);
      bees.set(id, { ...bee, status, exitCode: code, startedAt });
      return { bees };
    }),

  renameBee: (id, name, manual = true) =>
    set((s) => {
      const bee = s.bees.get(id);
      if (!bee) return s;
      const bees = new Map(s.bees);
      bees.set(id, manual ? { ...bee, name, renamedManually: true } : { ...bee, name });
      return { bees };
    }),

  setConfigKey: (id, configKey) =>
    set((s) => {
      const bee = s.bees.get(id);
      if (!bee) return s;
      const bees = new Map(s.bees);
      bees.set(id, { ...bee, configKey });
      return { bees };
    }),

  removeBee: (id) =>
    set((s) => {
      if (!s.bees.has(id)) return s;
      const bees = new Map(s.bees);
      bees.delete(id);
      const activeBeeId = s.activeBeeId === id ? firstKey(bees) : s.activeBeeId;
      return { bees, activeBeeId };
    }),

  clearBeesForProject: (projectId) =>
    set((s) => {
      const bees = new Map([...s.bees].filter(([, bee]) => bee.projectId !== projectId));
      const activeGone = s.activeBeeId !== null && !bees.has(s.activeBeeId);
      return { bees, activeBeeId: activeGone ? firstKey(bees) : s.activeBeeId };
    }),

  beesForProject: (projectId) => beesOfProject(get().bees, projectId),
}));

/** Finds a bee by id: in the store, or among records about to be added with it. */
export type BeeLookup = (id: string) => BeeRecord | undefined;

/**
 * Adds the records that `recordOf` makes of `items` in one store update, so a thousand of them
 * render the page once. Each is made as if those before it were in the store already (a parent
 * earlier in the same list counts); a null record adds nothing.
 */
export function addBeesInOrder<T>(
  items: readonly T[],
  recordOf: (item: T, beeOf: BeeLookup) => BeeRecord | null,
): void {
  const known = useBeeStore.getState().bees;
  const added = new Map<string, BeeRecord>();
  const beeOf: BeeLookup = (id) => added.get(id) ?? known.get(id);
  for (const item of items) {
    const record = recordOf(item, beeOf);
    if (record) added.set(record.id, record);
  }
  if (added.size > 0) useBeeStore.getState().addBees([...added.values()]);
}

/** A project's bees in store order, each the record the store holds (a selector's shallow
 *  comparison sees the list unchanged while none of them changed). */
export function beesOfProject(bees: Map<string, BeeRecord>, projectId: string): BeeRecord[] {
  const own: BeeRecord[] = [];
  for (const bee of bees.values()) if (bee.projectId === projectId) own.push(bee);
  return own;
}
