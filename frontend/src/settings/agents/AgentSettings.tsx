// The agents tab: the agent tools new agents start with (edit, enable, detect, add), the token
// tracking switch and Gemini's local telemetry. The core hears of a switch only when the user
// flips it; the telemetry state lives in Gemini's own settings file and is asked each time the
// tab is shown.

import { useEffect, useState } from "react";
import { PlusIcon, SearchIcon } from "../../components/icons";
import { useTranslation } from "../../i18n";
import { agentTools } from "../../core";
import { persistExtraSettings, useSettingsStore, type AgentTool } from "../../stores/settingsStore";
import { SettingsRow, SettingsSection, Switch } from "../controls";
import { AgentToolEditor } from "./AgentToolEditor";
import { detectAgentTools, newAgentTool } from "./agentToolList";

function chooseTokenTracking(enabled: boolean): void {
  useSettingsStore.getState().setTokenTrackingEnabled(enabled);
  void agentTools.setTokenTracking(enabled);
}

/** null until the core has answered; a failed question reads as off. */
function useGeminiTelemetry(): [boolean | null, (enabled: boolean) => void] {
  const [enabled, setEnabled] = useState<boolean | null>(null);
  useEffect(() => {
    let shown = true;
    agentTools
      .geminiTelemetry()
      .then((v) => v === true)
      .catch(() => false)
      .then((v) => {
        if (shown) setEnabled(v);
      });
    return () => {
      shown = false;
    };
  }, []);
  const choose = (next: boolean) => {
    setEnabled(next);
    void agentTools.setGeminiTelemetry(next);
  };
  return [enabled, choose];
}

/**
 * Rows are keyed by name and command; a repeated pair (a hand-edited file, or a save that made
 * two tools alike) gets a counter so that React never sees two rows with one key.
 */
function rowKeys(tools: readonly AgentTool[]): string[] {
  const seen = new Map<string, number>();
  return tools.map((tool) => {
    const key = `${tool.name}-${tool.command}`;
    const count = seen.get(key) ?? 0;
    seen.set(key, count + 1);
    return count === 0 ? key : `${key}#${count}`;
  });
}

function ToolRow({ tool, index, onEdit }: { tool: AgentTool; index: number; onEdit: () => void }) {
  const t = useTranslation();
  const setEnabled = (enabled: boolean) => {
    const { agentTools, setAgentTools } = useSettingsStore.getState();
    setAgentTools(agentTools.map((other, i) => (i === index ? { ...other, enabled } : other)));
  };
  const commandLine = tool.defaultArgs === "" ? tool.command : `${tool.command} ${tool.defaultArgs}`;
  return (
    <div className="quab-settings-row" data-testid="agent-tool-row">
      <div className="quab-settings-row-text">
        <div className="quab-settings-row-label">{tool.name}</div>
        <div className="quab-settings-row-desc quab-mono">{commandLine}</div>
      </div>
      <div className="quab-settings-row-control">
        <button type="button" className="quab-settings-button" onClick={onEdit}>
          {t("agents.edit")}
        </button>
        <Switch label={tool.name} checked={tool.enabled} onChange={setEnabled} />
      </div>
    </div>
  );
}

export function AgentSettings() {
  const t = useTranslation();
  const tools = useSettingsStore((s) => s.agentTools);
  const tokenTracking = useSettingsStore((s) => s.tokenTrackingEnabled);
  const [editing, setEditing] = useState<AgentTool | null>(null);
  const [geminiTelemetry, setGeminiTelemetry] = useGeminiTelemetry();

  const [detecting, setDetecting] = useState(false);
  // The detected list is written at once; Detect stays busy until the file holds it.
  const detect = async () => {
    setDetecting(true);
    const { agentTools, setAgentTools } = useSettingsStore.getState();
    setAgentTools(detectAgentTools(agentTools));
    await persistExtraSettings({});
    setDetecting(false);
  };

  return (
    <>
      <section className="quab-settings-section">
        <div className="quab-settings-heading-row">
          <h3 className="quab-settings-heading">{t("agents.tools")}</h3>
          <button type="button" className="quab-settings-button" onClick={() => void detect()} disabled={detecting}>
            <SearchIcon size={12} /> {t(detecting ? "agents.detecting" : "agents.detect")}
          </button>
          <button type="button" className="quab-settings-button" onClick={() => setEditing(newAgentTool())}>
            <PlusIcon size={12} /> {t("agents.addTool")}
          </button>
        </div>
        <div className="quab-settings-box">
          {tools.length === 0 ? (
            <div className="quab-settings-empty">
              <div>{t("agents.noTools")}</div>
              <div className="quab-settings-faint">{t("agents.noToolsHint")}</div>
            </div>
          ) : (
            rowKeys(tools).map((key, i) => (
              <ToolRow key={key} tool={tools[i]} index={i} onEdit={() => setEditing(tools[i])} />
            ))
          )}
        </div>
      </section>

      <SettingsSection heading={t("agents.tokenTracking")}>
        <SettingsRow label={t("agents.tokenTrackingToggle")} description={t("agents.tokenTrackingDesc")}>
          <Switch label={t("agents.tokenTrackingToggle")} checked={tokenTracking} onChange={chooseTokenTracking} />
        </SettingsRow>
        <SettingsRow label={t("agents.geminiTelemetry")} description={t("agents.geminiTelemetryDesc")}>
          {geminiTelemetry !== null && (
            <Switch label={t("agents.geminiTelemetry")} checked={geminiTelemetry} onChange={setGeminiTelemetry} />
          )}
        </SettingsRow>
      </SettingsSection>

      {editing && <AgentToolEditor tool={editing} onClose={() => setEditing(null)} />}
    </>
  );
}
