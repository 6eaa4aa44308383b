// The dialog that adds a command or an agent to an open project. For agents the configured agent
// tools fill the fields; the bee is stored locally or also written to the project's quab.yml.

import { useId, useState, type KeyboardEvent } from "react";
import { useTranslation } from "../i18n";
import { dialogs } from "../core";
import type { ProjectRecord } from "../stores/projectStore";
import { useSettingsStore, type AgentTool } from "../stores/settingsStore";
import type { AddCommandType } from "../stores/uiStore";
import { enabledTools, resolveBeeName, toolCommandLine } from "./addCommandRules";
import { Modal } from "./Modal";
import { submitAddCommand } from "./submitAddCommand";
import { isSubmitShortcut } from "./submitShortcut";

export interface AddCommandDialogProps {
  project: ProjectRecord;
  type: AddCommandType;
  onClose: () => void;
}

export function AddCommandDialog({ project, type, onClose }: AddCommandDialogProps) {
  const t = useTranslation();
  const ids = useId();
  const isAgent = type === "agent";
  const tools = enabledTools(useSettingsStore((s) => s.agentTools));
  // The first enabled tool fills an agent's fields once, when the dialog opens.
  const [initialTool] = useState<AgentTool | undefined>(() => (isAgent ? tools[0] : undefined));
  const [name, setName] = useState(initialTool?.name ?? "");
  const [command, setCommand] = useState(initialTool ? toolCommandLine(initialTool) : "");
  const [workingDir, setWorkingDir] = useState("");
  const [autoStart, setAutoStart] = useState(true);
  const [autoRestart, setAutoRestart] = useState(false);
  const [saveToConfig, setSaveToConfig] = useState(!isAgent);

  const title = isAgent ? t("addAgent.title") : t("addCommand.title");
  const trimmedName = name.trim();
  const bees = project.config?.bees;
  const duplicate = saveToConfig && bees !== undefined && Object.prototype.hasOwnProperty.call(bees, trimmedName);
  // The button is enabled exactly when a submit would add a bee (an agent left unnamed is named
  // after its program).
  const canSubmit = resolveBeeName(type, name, command) !== "";

  const chooseTool = (tool: AgentTool) => {
    setName(tool.name);
    setCommand(toolCommandLine(tool));
  };

  const submit = () => {
    const id = submitAddCommand(project, type, {
      name,
      command,
      workingDir,
      autoStart,
      autoRestart,
      saveToConfig,
    });
    if (id !== null) onClose();
  };

  const browse = async () => {
    // A chooser that fails to open leaves the field as it was.
    const folder = await dialogs.pickFolder(t("dialog.selectWorkingDir"), project.path).catch(() => null);
    if (folder !== null) setWorkingDir(folder);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    } else if (isSubmitShortcut(event.nativeEvent)) {
      event.preventDefault();
      event.stopPropagation();
      if (canSubmit) submit();
    }
  };

  const footer = (
    <>
      <button type="button" className="quab-button" onClick={onClose}>
        {t("addCommand.cancel")}
      </button>
      <button type="button" className="quab-button quab-button--primary" disabled={!canSubmit} onClick={submit}>
        {title}
      </button>
    </>
  );

  return (
    <Modal
      title={title}
      width={440}
      onClose={onClose}
      closeLabel={t("addCommand.cancel")}
      onKeyDown={onKeyDown}
      focusBox={isAgent}
      footer={footer}
    >
      {isAgent && (
        <div className="quab-field">
          <span className="quab-field-label">{t("addCommand.quickAdd")}</span>
          <div className="quab-chip-row">
            {tools.map((tool) => (
              <button
                key={tool.name}
                type="button"
                className={`quab-button quab-button--small${tool.name === name ? " quab-button--selected" : ""}`}
                aria-pressed={tool.name === name}
                onClick={() => chooseTool(tool)}
              >
                {tool.name}
              </button>
            ))}
          </div>
        </div>
      )}

      {!isAgent && (
        <label className="quab-field">
          <span className="quab-field-label">{t("addCommand.name")}</span>
          <input
            className={`quab-input${duplicate ? " quab-input--invalid" : ""}`}
            value={name}
            placeholder={t("addCommand.namePlaceholder")}
            autoFocus
            aria-invalid={duplicate}
            onChange={(e) => setName(e.target.value)}
          />
          {duplicate && <span className="quab-field-error">{t("addCommand.duplicateName")}</span>}
        </label>
      )}

      <label className="quab-field">
        <span className="quab-field-label">{t("addCommand.command")}</span>
        <input
          className="quab-input quab-input--mono"
          value={command}
          placeholder={isAgent ? t("addAgent.commandPlaceholder") : t("addCommand.commandPlaceholder")}
          spellCheck={false}
          onChange={(e) => setCommand(e.target.value)}
        />
      </label>

      <div className="quab-field">
        <label className="quab-field-label" htmlFor={`${ids}-working-dir`}>
          {t("addCommand.workingDir")}
        </label>
        <div className="quab-input-row">
          <input
            id={`${ids}-working-dir`}
            className="quab-input quab-input--mono"
            value={workingDir}
            placeholder={project.path}
            spellCheck={false}
            onChange={(e) => setWorkingDir(e.target.value)}
          />
          <button type="button" className="quab-button" onClick={() => void browse()}>
            {t("addCommand.browse")}
          </button>
        </div>
        <span className="quab-field-hint">{t("addCommand.workingDirHint")}</span>
      </div>

      <div className="quab-field">
        <label className="quab-check">
          <input type="checkbox" checked={autoStart} onChange={(e) => setAutoStart(e.target.checked)} />
          {t("addCommand.autoStartCheck")}
        </label>
        <label className="quab-check">
          <input type="checkbox" checked={autoRestart} onChange={(e) => setAutoRestart(e.target.checked)} />
          {t("addCommand.autoRestartCheck")}
        </label>
      </div>

      <fieldset className="quab-field quab-fieldset">
        <legend className="quab-field-label">{t("addCommand.saveLocation")}</legend>
        <SaveChoice
          group={`${ids}-save`}
          checked={saveToConfig}
          label={t("addCommand.saveToConfig")}
          description={t("addCommand.saveToConfigDesc")}
          onChoose={() => setSaveToConfig(true)}
        />
        <SaveChoice
          group={`${ids}-save`}
          checked={!saveToConfig}
          label={t("addCommand.saveLocally")}
          description={t("addCommand.saveLocallyDesc")}
          onChoose={() => setSaveToConfig(false)}
        />
      </fieldset>
    </Modal>
  );
}

function SaveChoice(props: {
  group: string;
  checked: boolean;
  label: string;
  description: string;
  onChoose: () => void;
}) {
  return (
    <label className={`quab-choice${props.checked ? " quab-choice--selected" : ""}`}>
      <input type="radio" name={props.group} checked={props.checked} onChange={props.onChoose} />
      <span className="quab-choice-text">
        <span>{props.label}</span>
        <span className="quab-field-hint">{props.description}</span>
      </span>
    </label>
  );
}
