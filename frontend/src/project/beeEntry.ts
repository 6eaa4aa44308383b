// Which entry of its project file a bee stands for. A bee kept by this page alone (added "locally
// only", or an agent added from the project menu) stands for none, even when its name is also a
// key of the file; lookups see only the file's own keys, never members every object inherits.

import type { BeeRecord } from "../stores/beeStore";
import type { BeeConfig } from "../types/quab";

/** The key the bee's entry is under: its config key, its name when it has none, null when local. */
export function entryKeyOf(bee: Pick<BeeRecord, "configKey" | "name">): string | null {
  return bee.configKey === undefined ? bee.name : bee.configKey;
}

export function hasOwnKey(record: Readonly<Record<string, unknown>> | undefined, key: string): boolean {
  return record !== undefined && Object.hasOwn(record, key);
}

export interface FoundEntry {
  key: string;
  entry: BeeConfig;
}

export function findBeeEntry(
  bee: Pick<BeeRecord, "configKey" | "name">,
  bees: Readonly<Record<string, BeeConfig>> | undefined,
): FoundEntry | undefined {
  const key = entryKeyOf(bee);
  return key !== null && bees !== undefined && hasOwnKey(bees, key) ? { key, entry: bees[key] } : undefined;
}
