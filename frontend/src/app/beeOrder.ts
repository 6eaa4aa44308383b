// The one order in which a project's bees are numbered, in the sidebar's hints, the tabs and the
// mod+1..9 shortcuts alike: agents, then terminals, then commands, each in store order with the
// queen's bees last (they are listed under "Sub-agents" at the end of their section).

import type { BeeRecord, BeeType } from "../stores/beeStore";

export const SECTION_ORDER: readonly BeeType[] = ["agent", "terminal", "command"];
const QUEEN_PREFIX = "queen/";

export const isQueenBee = (bee: Pick<BeeRecord, "id">) => bee.id.startsWith(QUEEN_PREFIX);

/** One section's bees in their numbering order: its own first, then the queen's. */
export function sectionOrder(bees: readonly BeeRecord[], type: BeeType): BeeRecord[] {
  const own = bees.filter((bee) => bee.type === type);
  return [...own.filter((bee) => !isQueenBee(bee)), ...own.filter(isQueenBee)];
}

export function orderedBees(bees: Iterable<BeeRecord>, projectId: string): BeeRecord[] {
  const own = [...bees].filter((bee) => bee.projectId === projectId);
  return SECTION_ORDER.flatMap((type) => sectionOrder(own, type));
}

/** Each bee's shortcut number (from 1) in that order. */
export function shortcutNumbers(bees: Iterable<BeeRecord>, projectId: string): Map<string, number> {
  return new Map(orderedBees(bees, projectId).map((bee, i) => [bee.id, i + 1]));
}
