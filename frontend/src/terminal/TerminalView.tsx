// One bee's terminal pane: the xterm.js widget connected to the bee's pseudo-console, its key,
// clipboard, drop, title and bell handling, the search bar and the overlay of a stopped bee. The
// status bar below it is drawn by whoever passes `renderStatusBar`.

import type { ISearchOptions } from "@xterm/addon-search";
import { useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { listen, type StatusReport } from "../core";
import { useBeeStore } from "../stores/beeStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { keyboardTakenAbove } from "./focusOnShow";
import type { BeeConfig, BeeStatus } from "../types/quab";
import { autoRestartLine, nameFromTitle, ringBell } from "./beeSignals";
import { clipboardPasteText, copyText, dropFiles } from "./clipboard";
import { decideKey, SHIFT_ENTER_SEQUENCE } from "./keyDecision";
import { restartBee } from "../bees/restartBee";
import { searchDecorations } from "./searchColors";
import { countMatches } from "./textRules";
import { HiddenBeesContext } from "./hiddenBees";
import { typeIntoBee } from "./inputRoute";
import { usePtyBridge } from "./usePtyBridge";
import { useTerminalSizing } from "./useTerminalSizing";
import { useTerminalWidget, type TerminalWidget } from "./useTerminalWidget";
import { StoppedOverlay } from "./StoppedOverlay";
import { TerminalSearchBar, type MatchCounter } from "./TerminalSearchBar";
import "./TerminalView.css";

export const DROP_REPEAT_MS = 500;

export interface StatusBarProps {
  beeId: string;
  name: string;
  status: BeeStatus;
  /** Whether the pane is the one shown; a hidden bar does no periodic work. */
  isVisible: boolean;
  onClear: () => void;
}

export interface TerminalViewProps {
  beeId: string;
  name: string;
  config: BeeConfig | null | undefined;
  isEphemeral?: boolean;
  isVisible?: boolean;
  autoSpawn?: boolean;
  onStatusChange?: (report: StatusReport) => void;
  renderStatusBar?: (props: StatusBarProps) => ReactNode;
}

function dropPathsOf(payload: unknown): string[] {
  const list = Array.isArray(payload) ? payload : (payload as { paths?: unknown } | null)?.paths;
  return Array.isArray(list) ? list.filter((p): p is string => typeof p === "string") : [];
}

export function TerminalView({
  beeId,
  name,
  config,
  isEphemeral = false,
  isVisible = true,
  autoSpawn = true,
  onStatusChange,
  renderStatusBar,
}: TerminalViewProps) {
  const container = useRef<HTMLDivElement>(null);
  const searchField = useRef<HTMLInputElement>(null);
  const beeIdRef = useRef(beeId);
  beeIdRef.current = beeId;

  // A bee that ran hidden comes with its connection, widget slot and last status.
  const hiddenBees = useContext(HiddenBeesContext);
  const [taken] = useState(() => hiddenBees?.take(beeId));
  const [status, setStatus] = useState<BeeStatus>(taken?.status ?? "stopped");
  const statusRef = useRef(status);
  statusRef.current = status;
  // The status bar is drawn from the view's first show on: most mounted views are never looked at.
  const [everShown, setEverShown] = useState(isVisible);
  if (isVisible && !everShown) setEverShown(true);
  const [spawnError, setSpawnError] = useState<string | null>(taken?.spawnError ?? null);
  const [searchShown, setSearchShown] = useState(false);
  const [query, setQuery] = useState("");
  const [counter, setCounter] = useState<MatchCounter | null>(null);
  const searchShownRef = useRef(searchShown);
  searchShownRef.current = searchShown;

  const theme = useUIStore((s) => s.resolvedTheme);
  const terminalFont = useSettingsStore((s) => s.terminalFont);
  const terminalFontSize = useSettingsStore((s) => s.terminalFontSize);
  const fontWeight = useSettingsStore((s) => s.fontWeight);
  const boldFontWeight = useSettingsStore((s) => s.boldFontWeight);
  const lineHeight = useSettingsStore((s) => s.lineHeight);
  const letterSpacing = useSettingsStore((s) => s.letterSpacing);
  const fonts = { terminalFont, terminalFontSize, fontWeight, boldFontWeight, lineHeight, letterSpacing };

  const searchOptions: ISearchOptions = { incremental: true, decorations: searchDecorations(theme) };

  const widgetRef = useRef<TerminalWidget | null>(null);

  const closeSearchFromKey = () => {
    if (!searchShownRef.current) return;
    setSearchShown(false);
    widgetRef.current?.search.clearDecorations();
  };

  const onKey = (e: KeyboardEvent): boolean => {
    const widget = widgetRef.current;
    const bee = useBeeStore.getState().bees.get(beeIdRef.current);
    const decision = decideKey(e, {
      hasSelection: widget?.terminal.hasSelection() ?? false,
      beeType: bee?.type,
      stopped: statusRef.current === "stopped",
      blocked: keyboardTakenAbove(),
    });
    const id = beeIdRef.current;
    switch (decision.action) {
      case "openSearch":
        e.preventDefault();
        setSearchShown(true);
        setTimeout(() => searchField.current?.focus(), 0);
        break;
      case "closeSearch":
        closeSearchFromKey();
        break;
      case "shiftEnter":
        e.preventDefault();
        if (id) typeIntoBee(id, SHIFT_ENTER_SEQUENCE);
        break;
      case "copy":
        // The webview's own copy would follow and put the text there again, line breaks as blanks.
        e.preventDefault();
        if (widget) {
          copyText(widget.terminal.getSelection());
          widget.terminal.clearSelection();
        }
        break;
      case "paste":
        // The browser's own paste would add the page's clipboard a second time.
        e.preventDefault();
        if (id) {
          void clipboardPasteText().then((text) => {
            if (text !== "") slotRef.current?.paste(text);
          });
        }
        break;
      case "none":
        break;
    }
    return decision.toWidget;
  };

  const { widget, slot } = useTerminalWidget(
    container,
    { isVisible, theme, fonts, searching: searchShown },
    {
      onKey,
      onSearchResults: (e) => setCounter(e ? { index: e.resultIndex + 1, count: e.resultCount } : null),
    },
    taken?.widget,
  );
  widgetRef.current = widget;
  const slotRef = useRef(slot);
  slotRef.current = slot;

  useTerminalSizing(container, widget, beeId, isVisible);

  const reportStatus = useCallback(
    (report: StatusReport) => {
      setStatus(report.status);
      onStatusChange?.(report);
    },
    [onStatusChange],
  );
  usePtyBridge(
    beeId,
    slot,
    {
      name,
      config,
      isEphemeral,
      autoSpawn,
      isVisible,
      theme,
      onStatusChange: reportStatus,
      onSpawnError: setSpawnError,
      onTitle: (title) => nameFromTitle(beeIdRef.current, title),
      onBell: () => ringBell(beeIdRef.current),
      restartSeparator: autoRestartLine,
    },
    taken?.link,
  );

  // Only the shown view listens for drops, and it acts once per gesture.
  const lastDrop = useRef(-Infinity);
  useEffect(() => {
    if (!widget || !isVisible) return;
    let disposed = false;
    let remove: (() => void) | undefined;
    listen("window:file-drop", (e) => {
      const now = Date.now();
      if (disposed) return;
      if (now - lastDrop.current < DROP_REPEAT_MS) return;
      lastDrop.current = now;
      const id = beeIdRef.current;
      void dropFiles(dropPathsOf(e.payload), {
        paste: (text) => slot.paste(text),
        type: (text) => typeIntoBee(id, text),
      });
    }).then(
      (r) => (disposed ? r() : (remove = r)),
      () => {},
    );
    return () => {
      disposed = true;
      remove?.();
    };
  }, [widget, slot, isVisible]);

  const bufferLines = (): string[] => {
    const buffer = widget?.terminal.buffer.active;
    if (!buffer) return [];
    const lines: string[] = [];
    for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i)?.translateToString(true) ?? "");
    return lines;
  };

  const onQuery = (next: string) => {
    setQuery(next);
    if (!widget) return;
    if (next === "") {
      widget.search.clearDecorations();
      setCounter(null);
      return;
    }
    const count = countMatches(bufferLines(), next);
    widget.search.findNext(next, searchOptions);
    setCounter({ index: count > 0 ? 1 : 0, count });
  };

  const step = (forward: boolean) => {
    if (!widget || query === "" || !counter || counter.count === 0) return;
    const found = forward
      ? widget.search.findNext(query, searchOptions)
      : widget.search.findPrevious(query, searchOptions);
    if (!found) return;
    const { index, count } = counter;
    const nextIndex = forward ? (index >= count ? 1 : index + 1) : index <= 1 ? count : index - 1;
    setCounter({ index: nextIndex, count });
  };

  const closeSearch = () => {
    setSearchShown(false);
    setQuery("");
    setCounter(null);
    widget?.search.clearDecorations();
    widget?.terminal.focus();
  };

  const clear = useCallback(() => widget?.terminal.clear(), [widget]);

  return (
    <div className="quab-terminal-view" data-bee-id={beeId}>
      <div className="quab-terminal-area">
        <div ref={container} className="quab-terminal-container" />
        {searchShown && (
          <TerminalSearchBar
            ref={searchField}
            query={query}
            counter={counter}
            onQuery={onQuery}
            onNext={() => step(true)}
            onPrevious={() => step(false)}
            onClose={closeSearch}
          />
        )}
        {/* A hidden view draws no overlay: hundreds of hidden bees would each hold one, and a
            view reports its bee's state only once it is shown. */}
        {status === "stopped" && beeId && isVisible && (
          <StoppedOverlay
            error={spawnError}
            onStart={() => {
              setSpawnError(null);
              // The button had the focus: the first keys after Start belong to the bee.
              widgetRef.current?.terminal.focus();
              restartBee(beeId);
            }}
          />
        )}
      </div>
      {everShown && renderStatusBar?.({ beeId, name, status, isVisible, onClear: clear })}
    </div>
  );
}
