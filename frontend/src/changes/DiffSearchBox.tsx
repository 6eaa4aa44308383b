// The search box at the top right of the diff pane. Enter and Shift+Enter step through the
// matches; Escape in the field closes the box.

import { forwardRef, type KeyboardEvent, type ReactNode } from "react";
import { CloseIcon, ChevronDownIcon } from "../components/icons";
import { useTranslation } from "../i18n";
import { ChevronUpIcon } from "./changesIcons";
import type { DiffSearch } from "./useDiffSearch";

function SearchButton({ title, onClick, children }: { title: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" title={title} aria-label={title} onClick={onClick}>
      {children}
    </button>
  );
}

export const DiffSearchBox = forwardRef<HTMLInputElement, { search: DiffSearch }>(function DiffSearchBox(
  { search },
  field,
) {
  const t = useTranslation();
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      if (e.shiftKey) search.previous();
      else search.next();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      search.close();
    }
  };
  return (
    <div className="quab-diff-search" role="search">
      <input
        ref={field}
        className="quab-diff-search-field"
        value={search.query}
        placeholder={t("terminal.search")}
        spellCheck={false}
        onChange={(e) => search.setQuery(e.target.value)}
        onKeyDown={onKeyDown}
      />
      {search.query !== "" && (
        <span className="quab-diff-search-count">
          {search.total === 0 ? "0/0" : `${search.current}/${search.total}`}
        </span>
      )}
      <SearchButton title={t("terminal.searchPrev")} onClick={search.previous}>
        <ChevronUpIcon size={12} />
      </SearchButton>
      <SearchButton title={t("terminal.searchNext")} onClick={search.next}>
        <ChevronDownIcon size={12} />
      </SearchButton>
      <SearchButton title={t("terminal.searchClose")} onClick={search.close}>
        <CloseIcon size={12} />
      </SearchButton>
    </div>
  );
});
