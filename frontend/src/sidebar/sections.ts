// How a project's bees fall into the three sidebar sections and how they are numbered: within a
// section the queen's bees come last, under "Sub-agents"; numbers run on across the sections.

import type { BeeRecord, BeeType } from "../stores/beeStore";

export const MAX_SHORTCUT_HINT = 9;
const QUEEN_PREFIX = "queen/";

export const isQueenBee = (bee: Pick<BeeRecord, "id">) => bee.id.startsWith(QUEEN_PREFIX);

export interface SectionRows {
  own: BeeRecord[];
  subAgents: BeeRecord[];
}

export function sectionRows(bees: BeeRecord[]): SectionRows {
  return { own: bees.filter((b) => !isQueenBee(b)), subAgents: bees.filter(isQueenBee) };
}

export interface SectionPlan {
  type: BeeType;
  bees: BeeRecord[];
  shortcutStart: number;
}

/** The three sections in order, each with its bees and the number of its first row. */
export function planSections(bees: BeeRecord[]): SectionPlan[] {
  let next = 1;
  return (["agent", "terminal", "command"] as const).map((type) => {
    const own = bees.filter((b) => b.type === type);
    const plan = { type, bees: own, shortcutStart: next };
    next += own.length;
    return plan;
  });
}

/** The hint shown for a row number; rows past the ninth have none. */
export function shortcutNumberShown(n: number): boolean {
  return n >= 1 && n <= MAX_SHORTCUT_HINT;
}
