// How a project's bees fall into the three sidebar sections and which number each row shows:
// within a section the queen's bees come last, under "Sub-agents". A row's number is the one
// mod+N opens, counted over the whole project, so filtering the sidebar never renumbers a bee.

import { isQueenBee, SECTION_ORDER, sectionOrder, shortcutNumbers } from "../app/beeOrder";
import type { BeeRecord, BeeType } from "../stores/beeStore";

export const MAX_SHORTCUT_HINT = 9;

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
  /** The shortcut number of each of the section's bees. */
  numbers: ReadonlyMap<string, number>;
}

/**
 * The three sections in order, each with the bees shown (`shown`, a filtered part of the project's
 * bees `all`) and their numbers among all of them.
 */
export function planSections(shown: BeeRecord[], all: BeeRecord[]): SectionPlan[] {
  const projectId = all[0]?.projectId ?? "";
  const numbers = shortcutNumbers(all, projectId);
  return SECTION_ORDER.map((type) => ({ type, bees: sectionOrder(shown, type), numbers }));
}

/** The hint shown for a row number; rows past the ninth have none. */
export function shortcutNumberShown(n: number | undefined): n is number {
  return n !== undefined && n >= 1 && n <= MAX_SHORTCUT_HINT;
}
