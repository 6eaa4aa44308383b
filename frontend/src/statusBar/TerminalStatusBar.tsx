// The one-line bar under a terminal pane: the project's branch with its switcher, the changes
// and remote buttons, the bee's run controls, CPU and memory, tokens, name and status.

import { useState, type ReactNode } from "react";
import { CompareIcon, FileTextIcon, PlayIcon, RestartIcon, StopIcon } from "../components/icons";
import { modKeyLabel } from "../components/shortcuts";
import type { StatusBarProps } from "../terminal/TerminalView";
import { formatBytes, formatPercent } from "../format";
import { useTranslation } from "../i18n";
import { openUrl } from "../core";
import { useAutoRestartPending } from "../bees/autoRestart";
import { stopBee } from "../bees/beeRemoval";
import { useMetricsStore } from "../stores/metricsStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useTokenStore } from "../stores/tokenStore";
import { useUIStore } from "../stores/uiStore";
import { restartBee } from "../bees/restartBee";
import type { BeeStatus } from "../types/quab";
import { useBeeProjectFolder } from "../changes/beeFolder";
import { BranchSwitcher } from "./BranchSwitcher";
import { GitHubMarkIcon } from "../changes/changesIcons";
import { TokenUsageModal } from "./TokenUsageModal";
import { showsTokenFigure, tokenFigureText } from "./tokenFigures";
import { useGitState } from "./useGitState";
import "./statusBar.css";

const Separator = () => <span className="quab-status-separator" />;

function IconButton({ title, onClick, children }: { title: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className="quab-status-icon-button" title={title} aria-label={title} onClick={onClick}>
      {children}
    </button>
  );
}

function RunControls({ beeId, status, onClear }: { beeId: string; status: BeeStatus; onClear: () => void }) {
  const t = useTranslation();
  const restartPending = useAutoRestartPending(beeId);
  const stop = () => stopBee(beeId);
  const restart = () => restartBee(beeId);
  return (
    <span className="quab-status-controls">
      <IconButton title={t("terminal.clear")} onClick={onClear}>
        <FileTextIcon size={12} />
      </IconButton>
      {(status === "running" || (status === "crashed" && restartPending)) && (
        <IconButton title={t("menu.stop")} onClick={stop}>
          <StopIcon size={12} />
        </IconButton>
      )}
      {(status === "running" || status === "crashed") && (
        <IconButton title={t("menu.restart")} onClick={restart}>
          <RestartIcon size={12} />
        </IconButton>
      )}
      {status === "stopped" && (
        <IconButton title={t("menu.start")} onClick={restart}>
          <PlayIcon size={12} />
        </IconButton>
      )}
    </span>
  );
}

function GitSection({ beeId, dir, isVisible }: { beeId: string; dir: string; isVisible: boolean }) {
  const t = useTranslation();
  const { branch, remoteUrl, refreshBranch } = useGitState(dir, isVisible);
  const panelOpen = useUIStore((s) => s.changesPanelBeeId === beeId);
  if (branch === null) return null;
  const reviewLook = panelOpen ? "active" : branch.dirty ? "dirty" : "quiet";
  return (
    <span className="quab-status-git">
      <BranchSwitcher dir={dir} branch={branch} onSwitched={refreshBranch} />
      <button
        type="button"
        className={`quab-status-pill quab-status-review--${reviewLook}`}
        title={t("changes.viewChanges")}
        onClick={() => useUIStore.getState().toggleChangesPanel(beeId)}
      >
        <CompareIcon size={12} />
        <span>{t("changes.viewChanges")}</span>
        <kbd className="quab-status-key">{modKeyLabel}⇧D</kbd>
      </button>
      {remoteUrl !== null && (
        <button
          type="button"
          className="quab-status-pill quab-status-review--quiet"
          title={t("changes.openGithub")}
          onClick={() => openUrl(remoteUrl)}
        >
          <GitHubMarkIcon size={12} />
          <span>{t("changes.openGithub")}</span>
          <kbd className="quab-status-key">{modKeyLabel}⇧G</kbd>
        </button>
      )}
    </span>
  );
}

const STATUS_WORDS: Record<BeeStatus, "status.running" | "status.crashed" | "status.stopped"> = {
  running: "status.running",
  crashed: "status.crashed",
  stopped: "status.stopped",
};

export function TerminalStatusBar({ beeId, name, status, isVisible, onClear }: StatusBarProps) {
  const t = useTranslation();
  const dir = useBeeProjectFolder(beeId);
  // A hidden bar follows no figures: nobody sees them, and each update would re-render it.
  const metrics = useMetricsStore((s) => (isVisible ? s.metrics.get(beeId) : undefined));
  const tokens = useTokenStore((s) => (isVisible ? s.tokens.get(beeId) : undefined));
  const trackingEnabled = useSettingsStore((s) => s.tokenTrackingEnabled);
  const displayMode = useSettingsStore((s) => s.tokenDisplayMode);
  const [tokenModalOpen, setTokenModalOpen] = useState(false);
  const running = status === "running";
  const known: BeeStatus = status in STATUS_WORDS ? status : "stopped";

  return (
    <div className="quab-status-bar" data-testid="terminal-status-bar">
      {dir !== "" && <GitSection key={dir} beeId={beeId} dir={dir} isVisible={isVisible} />}
      <span className="quab-status-gap" />
      <RunControls beeId={beeId} status={status} onClear={onClear} />
      {running && metrics && (
        <>
          <Separator />
          <span className="quab-status-figures">
            <span>CPU {formatPercent(metrics.cpuPercent)}</span>
            <span>MEM {formatBytes(metrics.memoryBytes)}</span>
          </span>
        </>
      )}
      {showsTokenFigure(tokens, running, trackingEnabled, displayMode) && (
        <>
          <Separator />
          <button type="button" className="quab-status-tokens" onClick={() => setTokenModalOpen(true)}>
            {tokenFigureText(tokens, displayMode, t)}
          </button>
        </>
      )}
      <Separator />
      <span className="quab-status-name" title={name}>
        {name}
      </span>
      <span className={`quab-status-dot quab-status-dot--${known}`} />
      <span className={`quab-status-word quab-status-word--${known}`}>{t(STATUS_WORDS[known])}</span>
      {tokenModalOpen && tokens && <TokenUsageModal beeId={beeId} onClose={() => setTokenModalOpen(false)} />}
    </div>
  );
}
