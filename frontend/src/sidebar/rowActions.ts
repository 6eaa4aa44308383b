// What a bee row can ask of its project, as one object that keeps its identity across renders.
// The rows are memoised: with fresh callbacks each render, any change to the bee store (one new
// bee among a hundred) would render every row of every project again.

import { useLayoutEffect, useMemo, useRef } from "react";

export interface BeeRowActions {
  select: (id: string) => void;
  start: (id: string) => void;
  stop: (id: string) => void;
  restart: (id: string) => void;
  remove: (id: string) => void;
  rename: (id: string, name: string) => void;
}

/** Stable functions that call the newest `current` ones. */
export function useRowActions(current: BeeRowActions): BeeRowActions {
  const latest = useRef(current);
  useLayoutEffect(() => {
    latest.current = current;
  });
  return useMemo(
    () => ({
      select: (id) => latest.current.select(id),
      start: (id) => latest.current.start(id),
      stop: (id) => latest.current.stop(id),
      restart: (id) => latest.current.restart(id),
      remove: (id) => latest.current.remove(id),
      rename: (id, name) => latest.current.rename(id, name),
    }),
    [],
  );
}
