// The modal editor of one agent tool. It edits copies of the name, command and default
// arguments; Save and Delete apply to the tool it was opened on, found by name and command, so
// a new, unsaved tool is appended on Save and Delete leaves the list as it was.

import { useState } from "react";
import { useTranslation } from "../../i18n";
import { useSettingsStore, type AgentTool } from "../../stores/settingsStore";
import { chipActive, deleteAgentTool, saveAgentTool, suggestedArgs, toggleChip } from "./agentToolList";

/** One labelled text field of the editor; `mono` for what is typed as a command line. */
function EditorField(props: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  mono?: boolean;
}) {
  return (
    <label className="quab-settings-field">
      <span className="quab-settings-field-label">{props.label}</span>
      <input
        className={props.mono ? "quab-settings-input quab-mono" : "quab-settings-input"}
        value={props.value}
        placeholder={props.placeholder}
        onChange={(e) => props.onChange(e.target.value)}
      />
    </label>
  );
}

export function AgentToolEditor({ tool, onClose }: { tool: AgentTool; onClose: () => void }) {
  const t = useTranslation();
  const [name, setName] = useState(tool.name);
  const [command, setCommand] = useState(tool.command);
  const [defaultArgs, setDefaultArgs] = useState(tool.defaultArgs);

  const store = useSettingsStore.getState;
  const save = () => {
    const edited = { ...tool, name, command, defaultArgs };
    store().setAgentTools(saveAgentTool(store().agentTools, tool, edited));
    onClose();
  };
  const remove = () => {
    const current = store().agentTools;
    const rest = deleteAgentTool(current, tool);
    // Nothing removed (a new tool) is no change: no write of the settings file either.
    if (rest.length !== current.length) store().setAgentTools(rest);
    onClose();
  };

  return (
    <div className="quab-settings-modal-backdrop">
      <div className="quab-settings-modal" role="dialog" aria-modal="true" aria-label={t("agents.editTitle")}>
        <h3 className="quab-settings-modal-title">{t("agents.editTitle")}</h3>

        <EditorField label={t("agents.name")} value={name} onChange={setName} />
        <EditorField label={t("agents.command")} value={command} onChange={setCommand} mono />
        <EditorField
          label={t("agents.defaultArgs")}
          value={defaultArgs}
          placeholder={t("agents.defaultArgsPlaceholder")}
          onChange={setDefaultArgs}
          mono
        />

        <div className="quab-chips">
          {suggestedArgs(tool.detectedType).map((chip) => {
            const on = chipActive(defaultArgs, chip);
            return (
              <button
                key={chip}
                type="button"
                aria-pressed={on}
                className={`quab-chip quab-mono${on ? " quab-chip--on" : ""}`}
                onClick={() => setDefaultArgs(toggleChip(defaultArgs, chip))}
              >
                {chip}
              </button>
            );
          })}
        </div>
        <div className="quab-settings-faint">{t("agents.detectedType", { type: tool.detectedType || command })}</div>

        <div className="quab-settings-modal-footer">
          <button type="button" className="quab-settings-button quab-settings-button--danger" onClick={remove}>
            {t("agents.delete")}
          </button>
          <span className="quab-spacer" />
          <button type="button" className="quab-settings-button" onClick={onClose}>
            {t("agents.cancel")}
          </button>
          <button type="button" className="quab-settings-button quab-settings-button--primary" onClick={save}>
            {t("agents.save")}
          </button>
        </div>
      </div>
    </div>
  );
}
