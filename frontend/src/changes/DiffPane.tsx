// The right side of the changes panel: the selected file's diff lines with the search marks,
// and the scrolling that brings the requested match into view.

import { useEffect, useRef, type RefObject } from "react";
import { useTranslation } from "../i18n";
import { statusWord } from "./ChangesFileList";
import type { DiffLine } from "./diffText";
import { lineOfMatch, splitMatches } from "./diffSearch";
import { DiffSearchBox } from "./DiffSearchBox";
import type { GitFileChange } from "./gitTypes";
import type { DiffSearch } from "./useDiffSearch";

/** Fixed line height and the sticky header's height, which the fallback scroll works from. */
const LINE_HEIGHT = 20;
const HEADER_HEIGHT = 36;
const FALLBACK_MARGIN = 60;

interface DiffPaneProps {
  file: GitFileChange | undefined;
  lines: DiffLine[];
  showSelectHint: boolean;
  search: DiffSearch;
  searchField: RefObject<HTMLInputElement | null>;
}

function bringIntoView(pane: HTMLElement, search: DiffSearch, match: number): void {
  const line = lineOfMatch(search.counts, match);
  if (line < 0) return;
  requestAnimationFrame(() => {
    const mark = pane.querySelector<HTMLElement>("[data-match-active]");
    if (mark) {
      const offset = mark.getBoundingClientRect().top - pane.getBoundingClientRect().top + pane.scrollTop;
      pane.scrollTo?.({ top: offset - pane.clientHeight / 2 + mark.offsetHeight / 2, behavior: "smooth" });
    } else {
      pane.scrollTo?.({ top: HEADER_HEIGHT + LINE_HEIGHT * line - FALLBACK_MARGIN, behavior: "smooth" });
    }
  });
}

interface LineTextProps {
  text: string;
  query: string;
  /** Number of the line's first match across the file. */
  firstMatch: number;
  current: number;
}

function LineText({ text, query, firstMatch, current }: LineTextProps) {
  if (text === "") return <>{"\u00a0"}</>;
  return (
    <>
      {splitMatches(text, query, firstMatch).map((piece, i) =>
        piece.match === null ? (
          piece.text
        ) : (
          <mark
            key={i}
            className={`quab-diff-mark${piece.match === current ? " quab-diff-mark--active" : ""}`}
            data-match-active={piece.match === current ? "" : undefined}
          >
            {piece.text}
          </mark>
        ),
      )}
    </>
  );
}

export function DiffPane({ file, lines, showSelectHint, search, searchField }: DiffPaneProps) {
  const t = useTranslation();
  const pane = useRef<HTMLDivElement>(null);
  const searchRef = useRef(search);
  searchRef.current = search;

  // A new file or query draws the pane anew: match 1 is asked for, the current one stays.
  const hasMatches = search.total > 0;
  useEffect(() => {
    if (pane.current && hasMatches) bringIntoView(pane.current, searchRef.current, 1);
  }, [lines, search.query, hasMatches]);

  useEffect(() => {
    const request = search.scrollRequest;
    if (pane.current && request) bringIntoView(pane.current, searchRef.current, request.match);
  }, [search.scrollRequest]);

  let firstMatch = 1;
  return (
    <div className="quab-diff-column">
      {search.open && <DiffSearchBox ref={searchField} search={search} />}
      <div className="quab-diff-pane" ref={pane}>
        {file ? (
          <>
            <div className="quab-diff-header">
              <span className={`quab-change-badge quab-change--${file.status}`}>
                {statusWord(file.status).toUpperCase()}
              </span>
              <span className="quab-diff-path">{file.path}</span>
            </div>
            {lines.length === 0 ? (
              <div className="quab-diff-empty">{t("changes.noChanges")}</div>
            ) : (
              <div className="quab-diff-lines">
                {lines.map((line, i) => {
                  const start = firstMatch;
                  firstMatch += search.counts[i] ?? 0;
                  return (
                    <div key={i} className={`quab-diff-line quab-diff-line--${line.kind}`}>
                      <LineText text={line.text} query={search.query} firstMatch={start} current={search.current} />
                    </div>
                  );
                })}
              </div>
            )}
          </>
        ) : (
          showSelectHint && <div className="quab-diff-hint">{t("changes.selectFile")}</div>
        )}
      </div>
    </div>
  );
}
