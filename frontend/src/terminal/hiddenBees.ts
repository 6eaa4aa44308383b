// The registry of bees that run without a view: one connection each, started when the bee is to
// run and ended when it no longer is, or handed to the view made on its first show. Each change
// touches only the bees that came or went.

import { createContext } from "react";
import { HiddenBee, type HiddenBeeSources } from "./hiddenBee";

export class HiddenBees {
  private readonly bees = new Map<string, HiddenBee>();

  constructor(private readonly sources: HiddenBeeSources) {}

  /** Starts each listed bee that has no connection yet and ends those no longer listed. */
  follow(ids: readonly string[]): void {
    const listed = new Set(ids);
    for (const [id, bee] of this.bees) {
      if (listed.has(id)) continue;
      bee.close();
      this.bees.delete(id);
    }
    for (const id of ids) {
      if (this.bees.has(id)) continue;
      // A bee without inputs yet (its project is loading) starts on a later call.
      const inputs = this.sources.inputs(id);
      if (inputs) this.bees.set(id, new HiddenBee(id, inputs, this.sources));
    }
  }

  /** Hands the bee's connection to its view, which owns it from then on. */
  take(id: string): HiddenBee | undefined {
    const bee = this.bees.get(id);
    this.bees.delete(id);
    return bee;
  }

  /** Ends every connection not handed over. */
  close(): void {
    this.bees.forEach((bee) => bee.close());
    this.bees.clear();
  }
}

/** The registry views take their bee's connection from; none outside the main area. */
export const HiddenBeesContext = createContext<HiddenBees | null>(null);
