// The "Port" box: random (key 0) or a custom port stored in `queenMcpPort`, which the core reads
// only at start. The number field keeps what is being typed and stores it only once it names a
// valid port, so typing "7000" over "51234" passes through the invalid "7" without losing the
// stored value.

import { useEffect, useState } from "react";
import { useTranslation } from "../../i18n";
import { useSettingsStore } from "../../stores/settingsStore";
import { customPortFor, MAX_CUSTOM_PORT, MIN_CUSTOM_PORT, needsRestart, parseCustomPort } from "./queenPort";

export function QueenPortBox({ boundPort }: { boundPort: number }) {
  const t = useTranslation();
  const configured = useSettingsStore((s) => s.queenMcpPort);
  const setConfigured = useSettingsStore((s) => s.setQueenMcpPort);
  const [draft, setDraft] = useState(String(configured));
  useEffect(() => setDraft(String(configured)), [configured]);

  const typed = (text: string) => {
    setDraft(text);
    const port = parseCustomPort(text);
    if (port !== null) setConfigured(port);
  };

  return (
    <div className="quab-settings-box quab-port-box">
      <div className="quab-settings-row-label">{t("integrations.queenPort")}</div>
      <label className="quab-radio">
        <input type="radio" name="queen-port" checked={configured === 0} onChange={() => setConfigured(0)} />
        {t("integrations.queenPortRandom")}
      </label>
      <label className="quab-radio">
        <input
          type="radio"
          name="queen-port"
          checked={configured !== 0}
          onChange={() => setConfigured(customPortFor(boundPort))}
        />
        {t("integrations.queenPortCustom")}
      </label>
      {configured !== 0 && (
        <input
          type="number"
          className="quab-settings-input quab-mono quab-port-input"
          aria-label={t("integrations.queenPortCustom")}
          min={MIN_CUSTOM_PORT}
          max={MAX_CUSTOM_PORT}
          value={draft}
          onChange={(e) => typed(e.target.value)}
          onBlur={() => setDraft(String(configured))}
        />
      )}
      {needsRestart(configured, boundPort) && (
        <div className="quab-settings-warning">{t("integrations.queenPortRestart")}</div>
      )}
    </div>
  );
}
