// The search bar at the top right of a terminal: a field, the match counter and the buttons.

import { forwardRef, type KeyboardEvent } from "react";
import { useTranslation } from "../i18n";
import { ChevronDownIcon, CloseIcon } from "../components/icons";

export interface MatchCounter {
  index: number;
  count: number;
}

interface Props {
  query: string;
  counter: MatchCounter | null;
  onQuery: (query: string) => void;
  onNext: () => void;
  onPrevious: () => void;
  onClose: () => void;
}

export const TerminalSearchBar = forwardRef<HTMLInputElement, Props>(function TerminalSearchBar(
  { query, counter, onQuery, onNext, onPrevious, onClose },
  inputRef,
) {
  const t = useTranslation();
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      if (e.shiftKey) onPrevious();
      else onNext();
    } else if (e.key === "Escape") {
      e.preventDefault();
      onClose();
    }
  };
  return (
    <div className="quab-terminal-search" role="search">
      <input
        ref={inputRef}
        className="quab-terminal-search-field"
        value={query}
        placeholder={t("terminal.search")}
        spellCheck={false}
        onChange={(e) => onQuery(e.target.value)}
        onKeyDown={onKeyDown}
      />
      {/* Always in place, so the box keeps its width while the query is typed. */}
      <span className="quab-terminal-search-counter" data-testid="search-counter">
        {query !== "" && counter ? `${counter.index}/${counter.count}` : ""}
      </span>
      <button type="button" title={t("terminal.searchPrev")} onClick={onPrevious}>
        <ChevronDownIcon size={14} style={{ transform: "rotate(180deg)" }} />
      </button>
      <button type="button" title={t("terminal.searchNext")} onClick={onNext}>
        <ChevronDownIcon size={14} />
      </button>
      <button type="button" title={t("terminal.searchClose")} onClick={onClose}>
        <CloseIcon size={14} />
      </button>
    </div>
  );
});
