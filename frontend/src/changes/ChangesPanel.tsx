// The overlay that shows a project's uncommitted changes file by file, with a searchable diff
// and, for a running agent, requests typed into its terminal. It is built afresh on every
// opening and refreshes only when asked.

import { useEffect, useMemo, useRef, type ReactNode, type RefObject } from "react";
import { CloseIcon } from "../components/icons";
import { useTranslation } from "../i18n";
import { useBeeStore } from "../stores/beeStore";
import { modalDialogOpen } from "../dialogs/modalDialog";
import { isTopOverlay, overlayLevel, useUIStore } from "../stores/uiStore";
import { AgentBar } from "./AgentBar";
import { useBeeProjectFolder } from "./beeFolder";
import { ChangesFileList } from "./ChangesFileList";
import { RefreshIcon } from "./changesIcons";
import { DiffPane } from "./DiffPane";
import { fileDiffLines } from "./diffText";
import { useDiffSearch, type DiffSearch } from "./useDiffSearch";
import { useGitChanges } from "./useGitChanges";
import "./changes.css";

/**
 * Ctrl+F and Escape belong to the panel while it is the top overlay and no modal dialog is open:
 * taken on the window in the capture phase, before the page's shortcuts and the terminal widget.
 * Escape typed in the search field is left to the field.
 */
function usePanelKeys(search: DiffSearch, searchField: RefObject<HTMLInputElement | null>) {
  const searchRef = useRef(search);
  searchRef.current = search;
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (!isTopOverlay("changes") || modalDialogOpen()) return;
      const current = searchRef.current;
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "f") {
        e.preventDefault();
        e.stopImmediatePropagation();
        current.show();
        setTimeout(() => searchField.current?.focus(), 0);
      } else if (e.key === "Escape" && e.target !== searchField.current) {
        e.stopImmediatePropagation();
        if (current.open) current.close();
        else useUIStore.getState().closeChangesPanel();
      }
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [searchField]);
}

/** An icon button of the panel's header, its label both its tooltip and its accessible name. */
function HeaderButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className="quab-changes-icon-button" title={label} aria-label={label} onClick={onClick}>
      {children}
    </button>
  );
}

export function ChangesPanel({ beeId }: { beeId: string }) {
  const t = useTranslation();
  const dir = useBeeProjectFolder(beeId);
  const agentRunning = useBeeStore((s) => {
    const bee = s.bees.get(beeId);
    return bee?.type === "agent" && bee.status === "running";
  });
  const { changes, loading, error, selectedPath, select, refresh } = useGitChanges(dir);
  const close = () => useUIStore.getState().closeChangesPanel();

  const file = changes?.files.find((f) => f.path === selectedPath);
  const diff = changes?.diff ?? "";
  const lines = useMemo(() => (file ? fileDiffLines(diff, file.path) : []), [diff, file]);
  const lineTexts = useMemo(() => lines.map((line) => line.text), [lines]);
  const search = useDiffSearch(lineTexts);
  const searchField = useRef<HTMLInputElement>(null);
  usePanelKeys(search, searchField);
  const level = useUIStore((s) => overlayLevel(s.overlayOrder, "changes"));

  return (
    <div className="quab-changes-overlay" style={{ zIndex: level }}>
      <div className="quab-changes-backdrop" data-testid="changes-backdrop" onClick={close} />
      <div className="quab-changes-box" role="dialog" aria-label={t("changes.title")}>
        <header className="quab-changes-header">
          <span className="quab-changes-title">{t("changes.title")}</span>
          {changes?.hasChanges && (
            <span className="quab-changes-pill">
              <span>{t("changes.filesChanged", { count: changes.files.length })}</span>
              <span className="quab-plus">{t("changes.insertions", { count: changes.totalInsertions })}</span>
              <span className="quab-minus">{t("changes.deletions", { count: changes.totalDeletions })}</span>
            </span>
          )}
          <span className="quab-changes-header-gap" />
          <HeaderButton label={t("changes.refresh")} onClick={refresh}>
            <RefreshIcon size={14} className={loading ? "quab-spin" : undefined} />
          </HeaderButton>
          <HeaderButton label={t("confirm.close")} onClick={close}>
            <CloseIcon size={14} />
          </HeaderButton>
        </header>
        <div className="quab-changes-body">
          <ChangesFileList
            changes={changes}
            loading={loading}
            error={error}
            selectedPath={selectedPath}
            onSelect={select}
          />
          <DiffPane
            file={error === null ? file : undefined}
            lines={lines}
            showSelectHint={error === null && selectedPath === null && changes?.hasChanges === true}
            search={search}
            searchField={searchField}
          />
        </div>
        {agentRunning && <AgentBar beeId={beeId} onSent={close} />}
      </div>
    </div>
  );
}

/** Draws the panel while the UI store names a bee; a new bee builds a new panel. */
export function ChangesPanelHost() {
  const beeId = useUIStore((s) => s.changesPanelBeeId);
  return beeId === null ? null : <ChangesPanel key={beeId} beeId={beeId} />;
}
