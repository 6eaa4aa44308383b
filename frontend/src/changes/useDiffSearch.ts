// The search of the diff pane: whether its box is open, the query, the current match and the
// match the pane was last asked to bring into view. Counting is over the shown file's lines.

import { useMemo, useState } from "react";
import { matchCounts, nextMatch, previousMatch } from "./diffSearch";

export interface ScrollRequest {
  match: number;
  /** Changes on every request, so asking for the same match twice scrolls twice. */
  serial: number;
}

export interface DiffSearch {
  open: boolean;
  query: string;
  current: number;
  counts: number[];
  total: number;
  scrollRequest: ScrollRequest | null;
  show: () => void;
  close: () => void;
  setQuery: (query: string) => void;
  next: () => void;
  previous: () => void;
}

export function useDiffSearch(lines: readonly string[]): DiffSearch {
  const [open, setOpen] = useState(false);
  const [query, setQueryText] = useState("");
  const [current, setCurrent] = useState(1);
  const [scrollRequest, setScrollRequest] = useState<ScrollRequest | null>(null);

  const counts = useMemo(() => matchCounts(lines, query), [lines, query]);
  const total = counts.reduce((sum, n) => sum + n, 0);

  const stepTo = (match: number) => {
    setCurrent(match);
    setScrollRequest((r) => ({ match, serial: (r?.serial ?? 0) + 1 }));
  };

  return {
    open,
    query,
    current,
    counts,
    total,
    scrollRequest,
    show: () => setOpen(true),
    close: () => {
      setOpen(false);
      setQueryText("");
      setCurrent(1);
    },
    setQuery: (next) => {
      setQueryText(next);
      setCurrent(1);
    },
    next: () => {
      if (total > 0) stepTo(nextMatch(current, total));
    },
    previous: () => {
      if (total > 0) stepTo(previousMatch(current, total));
    },
  };
}
