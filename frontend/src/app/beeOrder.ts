// The order in which a project's bees are numbered in tabs and shortcuts: agents, then terminals,
// then commands, each in store order.

import type { BeeRecord, BeeType } from "../stores/beeStore";

export const SECTION_ORDER: readonly BeeType[] = ["agent", "terminal", "command"];

export function orderedBees(bees: Iterable<BeeRecord>, projectId: string): BeeRecord[] {
  const own = [...bees].filter((bee) => bee.projectId === projectId);
  return SECTION_ORDER.flatMap((type) => own.filter((bee) => bee.type === type));
}
