// The integrations tab: registers the queen MCP server in Claude Code, Codex and Gemini, and
// chooses the port it binds at the next start. Registrations are asked each time the tab is
// shown, and again when the core has finished the registration of its start (which runs while
// the page loads); a switch moves only once the core has written the tool's file.

import { useEffect, useState } from "react";
import { useTranslation } from "../../i18n";
import { agentTools, listen } from "../../core";
import { Switch } from "../controls";
import {
  endpointLine,
  MCP_TARGET_INFO,
  MCP_TARGETS,
  NO_REGISTRATIONS,
  queryRegistrations,
  QUEEN_TOOL_NAMES,
  type McpRegistrations,
  type McpTarget,
} from "./mcpRegistrations";
import { QueenPortBox } from "./QueenPortBox";

function useRegistrations() {
  const [state, setState] = useState<McpRegistrations>(NO_REGISTRATIONS);
  const [loading, setLoading] = useState(true);
  useEffect(() => {
    let shown = true;
    const refresh = () =>
      void queryRegistrations().then((answer) => {
        if (!shown) return;
        setState(answer);
        setLoading(false);
      });
    refresh();
    const unlisten = listen("mcp:registered", refresh);
    return () => {
      shown = false;
      void unlisten.then((remove) => remove());
    };
  }, []);

  const toggle = (target: McpTarget) => {
    const enabled = !state.enabled[target];
    const info = MCP_TARGET_INFO[target];
    agentTools.setMcp(target, enabled, state.port).then(
      () => setState((s) => ({ ...s, enabled: { ...s.enabled, [target]: enabled } })),
      (err: unknown) => console.error(info.failureText, err),
    );
  };
  return { ...state, loading, toggle };
}

export function IntegrationSettings() {
  const t = useTranslation();
  const { enabled, port, loading, toggle } = useRegistrations();

  return (
    <section className="quab-settings-section">
      <h3 className="quab-settings-heading">{t("integrations.queenTitle")}</h3>
      {MCP_TARGETS.map((target) => {
        const info = MCP_TARGET_INFO[target];
        return (
          <div key={target} className="quab-integration">
            <div className="quab-settings-box quab-settings-row">
              <div className="quab-settings-row-text">
                <div className="quab-settings-row-label">{t(info.toggleKey)}</div>
                <div className="quab-settings-row-desc">{t(info.descKey)}</div>
                {port > 0 && <div className="quab-settings-faint quab-mono">{endpointLine(target, port)}</div>}
              </div>
              <div className="quab-settings-row-control">
                <Switch
                  label={t(info.toggleKey)}
                  checked={enabled[target]}
                  disabled={loading}
                  onChange={() => toggle(target)}
                />
              </div>
            </div>
            {enabled[target] && <div className="quab-settings-success">{t(info.activeKey)}</div>}
          </div>
        );
      })}
      <QueenPortBox boundPort={port} />
      <div className="quab-settings-faint">
        {t("integrations.queenTools")} {QUEEN_TOOL_NAMES}
      </div>
    </section>
  );
}
