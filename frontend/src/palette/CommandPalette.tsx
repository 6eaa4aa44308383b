// The keyboard launcher: a floating box with a query field over a ranked list of actions. It is
// mounted for the life of the page and draws itself only while the UI store says it is open;
// each opening starts with an empty query and the first entry selected.

import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type RefObject,
} from "react";
import { isInTerminal } from "../app/keyTable";
import { useTranslation } from "../i18n";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { overlayLevel, useUIStore } from "../stores/uiStore";
import { rankEntries } from "./fuzzyScore";
import { buildPaletteEntries, type PaletteEntry } from "./paletteEntries";
import "./palette.css";

export function CommandPalette() {
  const open = useUIStore((s) => s.paletteOpen);
  return open ? <PaletteBox /> : null;
}

/** The selection after the list's length changes: never past the last entry, 0 for none. */
export function clampSelection(selected: number, length: number): number {
  return Math.max(0, Math.min(selected, length - 1));
}

function usePaletteEntries(fromTerminal: boolean): PaletteEntry[] {
  const t = useTranslation();
  const bees = useBeeStore((s) => s.bees);
  const projects = useProjectStore((s) => s.projects);
  const activeProjectId = useProjectStore((s) => s.activeProjectId);
  return useMemo(() => {
    const activeProject = activeProjectId === null ? null : (projects.get(activeProjectId) ?? null);
    return buildPaletteEntries({ bees: bees.values(), activeProject, t, fromTerminal });
  }, [bees, projects, activeProjectId, t, fromTerminal]);
}

/**
 * The palette gives the focus back to where it was when it closes, so the next key the user types
 * goes where it went before: unless what ran moved the focus elsewhere, or that place is gone.
 * In the commit that closes the palette, before a view shown by the entry takes the keyboard.
 */
function useFocusGivenBack(box: RefObject<HTMLDivElement | null>): Element | null {
  const [before] = useState(() => document.activeElement);
  useLayoutEffect(() => {
    const palette = box.current;
    return () => {
      const now = document.activeElement;
      const moved = now !== null && now !== document.body && !palette?.contains(now);
      if (moved || !(before instanceof HTMLElement) || !before.isConnected) return;
      before.focus({ preventScroll: true });
    };
  }, [box, before]);
  return before;
}

function PaletteBox() {
  const t = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  const openedFrom = useFocusGivenBack(box);
  const entries = usePaletteEntries(isInTerminal(openedFrom));
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const [shownLength, setShownLength] = useState<number | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const filtered = useMemo(() => rankEntries(entries, query), [entries, query]);
  const level = useUIStore((s) => overlayLevel(s.overlayOrder, "palette"));

  // Adjusted while rendering, so no frame and no key press ever sees a selection past the end.
  if (shownLength !== filtered.length) {
    setShownLength(filtered.length);
    setSelected((s) => clampSelection(s, filtered.length));
  }

  useEffect(() => {
    const timer = setTimeout(() => input.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, []);

  useEffect(() => {
    const row = list.current?.querySelector<HTMLElement>(`[data-index="${selected}"]`);
    row?.scrollIntoView?.({ block: "nearest" });
  }, [selected]);

  const close = () => useUIStore.getState().setPaletteOpen(false);
  const run = (entry: PaletteEntry) => {
    close();
    void Promise.resolve()
      .then(entry.action)
      .catch(() => {});
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    switch (e.key) {
      case "Escape":
        e.preventDefault();
        close();
        break;
      case "ArrowDown":
        e.preventDefault();
        setSelected((s) => clampSelection(s + 1, filtered.length));
        break;
      case "ArrowUp":
        e.preventDefault();
        setSelected((s) => Math.max(0, s - 1));
        break;
      case "Enter": {
        e.preventDefault();
        const entry = filtered[selected];
        if (entry) run(entry);
        break;
      }
    }
  };

  const onLayerClick = (e: MouseEvent) => {
    if (e.target === e.currentTarget) close();
  };

  return (
    <div className="quab-palette-layer" style={{ zIndex: level }} onClick={onLayerClick} data-testid="palette-layer">
      <div ref={box} className="quab-palette" role="dialog">
        <input
          ref={input}
          className="quab-palette-input"
          value={query}
          placeholder={t("palette.placeholder")}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
          spellCheck={false}
          autoComplete="off"
        />
        <div ref={list} className="quab-palette-list" role="listbox">
          {filtered.length === 0 && <div className="quab-palette-empty">{t("palette.noResults")}</div>}
          {filtered.map((entry, i) => (
            <div
              key={entry.id}
              data-index={i}
              data-entry-id={entry.id}
              role="option"
              aria-selected={i === selected}
              className={`quab-palette-row${i === selected ? " quab-palette-row--selected" : ""}`}
              onClick={() => run(entry)}
            >
              <span className="quab-palette-label">{entry.label}</span>
              {entry.description && <span className="quab-palette-description">{entry.description}</span>}
              {entry.shortcut && <kbd className="quab-palette-shortcut">{entry.shortcut}</kbd>}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
