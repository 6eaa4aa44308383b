// The order of a project's bees: the file's, as the core reports it, for the sidebar, the Ctrl+1…9
// keys and a rewrite of the file alike. Bees added since come after, in the object's order.

import type { QuabConfig } from "../types/quab";

/** Every bee name of the config once: those of `bee_order` still present first, then the rest. */
export function beeNamesInOrder(config: QuabConfig): string[] {
  const bees = config.bees ?? {};
  const names = new Set<string>();
  for (const name of config.bee_order ?? []) {
    if (Object.hasOwn(bees, name)) names.add(name);
  }
  for (const name of Object.keys(bees)) names.add(name);
  return [...names];
}
