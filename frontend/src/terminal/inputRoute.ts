// The one way the page types into a bee: through the connection of its terminal view, whose gate
// holds the text while the bee spawns or replays and shows a refusal in the pane. A bee without a
// connection (no view mounted yet) is typed into directly.

import { create } from "zustand";
import { bees } from "../core";

type Route = (text: string) => void;

interface InputRoutes {
  routes: ReadonlyMap<string, Route>;
}

export const useInputRoutes = create<InputRoutes>()(() => ({ routes: new Map() }));

/** The connection of the bee takes its text from now on; the remover ends only this route. */
export function addInputRoute(beeId: string, route: Route): () => void {
  useInputRoutes.setState((s) => ({ routes: new Map(s.routes).set(beeId, route) }));
  return () => {
    if (useInputRoutes.getState().routes.get(beeId) !== route) return;
    useInputRoutes.setState((s) => {
      const routes = new Map(s.routes);
      routes.delete(beeId);
      return { routes };
    });
  };
}

/** Sends text the user gave (a sequence, dropped paths, a request of the agent bar) to the bee. */
export function typeIntoBee(beeId: string, text: string): void {
  const route = useInputRoutes.getState().routes.get(beeId);
  if (route) route(text);
  else void bees.type(beeId, text);
}
