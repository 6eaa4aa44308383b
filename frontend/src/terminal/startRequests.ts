// Starting a bee whether or not its terminal view has mounted. A view whose connection listens
// hears the restart event; for any other bee the start waits here, the App root mounts its view
// because of it, and that view's connection starts the bee as soon as it listens. A start that no
// view takes up in time is dropped, so a view that mounts much later does not spawn a bee unasked.

import { create } from "zustand";
import { releaseAutoRestart } from "../bees/autoRestart";
import { restartBee } from "../bees/restartBee";

/**
 * How long a start waits for its view: mounting and the connection's three listener
 * registrations take well under a second even on a loaded machine.
 */
export const START_WAIT_MS = 10_000;

interface StartRequests {
  /** Bees whose start waits for their view's connection, each with its request's own mark. */
  waiting: ReadonlyMap<string, symbol>;
  /** Bees whose view has a connection that hears restarts. */
  listening: ReadonlySet<string>;
}

export const useStartRequests = create<StartRequests>()(() => ({
  waiting: new Map(),
  listening: new Set(),
}));

function withoutKey<T>(map: ReadonlyMap<string, T>, id: string): Map<string, T> {
  const next = new Map(map);
  next.delete(id);
  return next;
}

const withoutId = (set: ReadonlySet<string>, id: string) => {
  const next = new Set(set);
  next.delete(id);
  return next;
};

export function startBee(id: string): void {
  const { waiting, listening } = useStartRequests.getState();
  if (listening.has(id)) {
    restartBee(id);
    return;
  }
  if (waiting.has(id)) return;
  releaseAutoRestart(id);
  const request = Symbol(id);
  useStartRequests.setState({ waiting: new Map(waiting).set(id, request) });
  setTimeout(() => {
    if (useStartRequests.getState().waiting.get(id) === request) cancelStart(id);
  }, START_WAIT_MS);
}

/** Drops a waiting start, for a bee whose view cannot mount. */
export function cancelStart(id: string): void {
  const { waiting } = useStartRequests.getState();
  if (waiting.has(id)) useStartRequests.setState({ waiting: withoutKey(waiting, id) });
}

/** A connection hears restarts from now on; true when a start was waiting for it. */
export function beginListening(id: string): boolean {
  const { waiting, listening } = useStartRequests.getState();
  const wasWaiting = waiting.has(id);
  // The waiting starts stay the same object unless this one was among them: the App root follows
  // them, and a view of a bee that nobody asked to start must not render it again.
  useStartRequests.setState({
    waiting: wasWaiting ? withoutKey(waiting, id) : waiting,
    listening: new Set(listening).add(id),
  });
  return wasWaiting;
}

export function endListening(id: string): void {
  useStartRequests.setState((s) => ({ listening: withoutId(s.listening, id) }));
}
