// Starting a bee whether or not its terminal view has mounted. A view whose connection listens
// hears the restart event; for any other bee the start waits here, the App root mounts its view
// because of it, and that view's connection starts the bee as soon as it listens.

import { create } from "zustand";
import { restartBee } from "./restartBee";

interface StartRequests {
  /** Bees whose start waits for their view's connection. */
  waiting: ReadonlySet<string>;
  /** Bees whose view has a connection that hears restarts. */
  listening: ReadonlySet<string>;
}

export const useStartRequests = create<StartRequests>()(() => ({
  waiting: new Set(),
  listening: new Set(),
}));

const without = (set: ReadonlySet<string>, id: string) => {
  const next = new Set(set);
  next.delete(id);
  return next;
};

export function startBee(id: string): void {
  const { waiting, listening } = useStartRequests.getState();
  if (listening.has(id)) restartBee(id);
  else if (!waiting.has(id)) useStartRequests.setState({ waiting: new Set(waiting).add(id) });
}

/** A connection hears restarts from now on; true when a start was waiting for it. */
export function beginListening(id: string): boolean {
  const { waiting, listening } = useStartRequests.getState();
  useStartRequests.setState({ waiting: without(waiting, id), listening: new Set(listening).add(id) });
  return waiting.has(id);
}

export function endListening(id: string): void {
  useStartRequests.setState((s) => ({ listening: without(s.listening, id) }));
}
