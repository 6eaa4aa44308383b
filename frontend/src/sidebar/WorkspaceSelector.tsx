// The workspace button at the top of the sidebar and its list: switch, new, rename, delete (only
// while more than one exists) and settings.

import { useEffect, useRef, useState } from "react";
import { CheckIcon, ChevronDownIcon } from "../components/icons";
import { captionOf } from "../app/keyTable";
import { useTranslation } from "../i18n";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { switchWorkspace } from "./useWorkspaces";

export function WorkspaceSelector() {
  const t = useTranslation();
  const workspaces = useSettingsStore((s) => s.workspaces);
  const activeId = useSettingsStore((s) => s.activeWorkspaceId);
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  if (workspaces.length === 0) return null;
  const active = workspaces.find((w) => w.id === activeId);
  const choose = (run: () => void) => () => {
    setOpen(false);
    run();
  };
  const ui = useUIStore.getState();
  const entry = (label: string, run: () => void, hint?: string) => (
    <button type="button" role="menuitem" className="quab-workspace-entry" onClick={choose(run)}>
      <span>{label}</span>
      {hint && <span className="quab-workspace-hint">{hint}</span>}
    </button>
  );

  return (
    <div className="quab-workspace-selector" ref={root}>
      <button
        type="button"
        className="quab-workspace-button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <span className="quab-workspace-name">{active?.name ?? "Workspace"}</span>
        <ChevronDownIcon size={12} />
      </button>
      {open && (
        <div className="quab-workspace-list" role="menu">
          {workspaces.map((w) => (
            <button
              key={w.id}
              type="button"
              role="menuitemradio"
              aria-checked={w.id === activeId}
              className="quab-workspace-entry"
              onClick={choose(() => {
                if (w.id !== activeId) void switchWorkspace(w.id);
              })}
            >
              <span className="quab-workspace-check">{w.id === activeId && <CheckIcon size={12} />}</span>
              <span>{w.name}</span>
              <span className="quab-workspace-hint">{w.projectPaths.length}</span>
            </button>
          ))}
          <div className="quab-workspace-divider" role="separator" />
          {entry(
            t("workspace.selector.newWorkspace"),
            () => ui.openWorkspaceManage("create"),
            captionOf("newWorkspace", false),
          )}
          {active && entry(t("workspace.selector.renameWorkspace"), () => ui.openWorkspaceManage("rename", active.id))}
          {active &&
            workspaces.length > 1 &&
            entry(t("workspace.selector.deleteWorkspace"), () => ui.openWorkspaceManage("delete", active.id))}
          {entry(t("settings.title"), ui.openSettings, captionOf("settings", false))}
        </div>
      )}
    </div>
  );
}
