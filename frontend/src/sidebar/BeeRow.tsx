// One bee in the sidebar: its icon, name (or the rename field), figures, state and shortcut
// badges, the hover buttons and its menu.

import { memo, useState, type MouseEvent } from "react";
import { useAutoRestartPending } from "../bees/autoRestart";
import { MENU_RUN_LABEL, openBeeMenu, runActionsOf, type BeeRunAction } from "../bees/beeMenu";
import { InlineRename } from "../components/InlineRename";
import { AgentAvatar } from "../components/AgentAvatar";
import { agentKindOf } from "../components/agentKind";
import { StatusIcon } from "../components/StatusIcon";
import { useTranslation } from "../i18n";
import { useMetricsStore } from "../stores/metricsStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useTokenStore } from "../stores/tokenStore";
import type { BeeStatus } from "../types/quab";
import { processBadge, tokenBadge } from "./metrics";
import type { BeeRowActions } from "./rowActions";

const HOVER_GLYPH: Record<BeeRunAction, string> = { start: "▶", restart: "↻", stop: "■" };

export interface BeeRowProps {
  id: string;
  name: string;
  command: string;
  status: BeeStatus;
  /** The hint text, or "" for none. */
  shortcut: string;
  isActive: boolean;
  /** Stable across renders, so an unchanged row skips its render. */
  actions: BeeRowActions;
}

function useFigures(id: string, running: boolean): string {
  const entry = useMetricsStore((s) => s.metrics.get(id));
  const tokens = useTokenStore((s) => s.tokens.get(id));
  const cpu = useSettingsStore((s) => s.processCpuThreshold);
  const mem = useSettingsStore((s) => s.processMemThreshold);
  const tracking = useSettingsStore((s) => s.tokenTrackingEnabled);
  const mode = useSettingsStore((s) => s.tokenDisplayMode);
  if (!running) return "";
  return [processBadge(entry, { cpu, mem }), tokenBadge(tokens, tracking, mode)]
    .filter((part) => part !== "")
    .join(" ");
}

export const BeeRow = memo(function BeeRow(p: BeeRowProps) {
  const t = useTranslation();
  const [hovered, setHovered] = useState(false);
  const [editing, setEditing] = useState(false);
  const running = p.status === "running";
  const figures = useFigures(p.id, running);
  const restartPending = useAutoRestartPending(p.id);
  const { actions, id } = p;

  const openMenu = (e: MouseEvent) =>
    openBeeMenu(e, id, {
      running,
      rename: () => setEditing(true),
      start: () => actions.start(id),
      remove: () => actions.remove(id),
    });
  const hoverButton = (action: BeeRunAction) => (
    <button
      key={action}
      type="button"
      className="quab-row-button"
      title={t(MENU_RUN_LABEL[action])}
      aria-label={t(MENU_RUN_LABEL[action])}
      onClick={(e) => {
        e.stopPropagation();
        actions[action](id);
      }}
    >
      {HOVER_GLYPH[action]}
    </button>
  );

  return (
    <div
      className={`quab-bee-row${p.isActive ? " quab-bee-row--active" : ""}`}
      data-bee-id={p.id}
      onClick={() => actions.select(id)}
      onContextMenu={openMenu}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      {agentKindOf(p.command) === null ? (
        <StatusIcon status={p.status} size={8} />
      ) : (
        <AgentAvatar command={p.command} status={p.status} size={18} />
      )}
      {editing ? (
        <InlineRename
          className="quab-row-rename"
          name={p.name}
          onCommit={(name) => actions.rename(id, name)}
          onDone={() => setEditing(false)}
        />
      ) : (
        <span className="quab-row-name">{p.name}</span>
      )}
      {!hovered && (
        <span className="quab-row-badges">
          {figures !== "" && <span className="quab-row-figures">{figures}</span>}
          {p.status === "crashed" && <span className="quab-row-crashed">{t("status.crashed")}</span>}
          {p.shortcut !== "" && <span className="quab-row-shortcut">{p.shortcut}</span>}
        </span>
      )}
      {hovered && <span className="quab-row-actions">{runActionsOf(running, restartPending).map(hoverButton)}</span>}
    </div>
  );
});
