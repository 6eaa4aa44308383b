// One configured bee in the project settings: a header with its status and uptime that folds
// out its command, automatic start and automatic restart. Changes go to the bee's entry in the
// project file and take effect at its next spawn.

import { useRef, useState } from "react";
import { ChevronDownIcon } from "../components/icons";
import { useTranslation } from "../i18n";
import type { BeeRecord } from "../stores/beeStore";
import type { ProjectRecord } from "../stores/projectStore";
import { Uptime } from "./Uptime";
import { beeEntryOf, updateBeeEntry, type EntryChange } from "./projectActions";
import { SettingsRow, Switch } from "./SettingsParts";

const STATUS_TEXT = { running: "status.running", crashed: "status.crashed", stopped: "status.stopped" } as const;

function CommandField(p: { command: string; onCommit: (text: string) => void }) {
  const t = useTranslation();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(p.command);
  // Enter ends editing and unmounts the field, whose blur must then not commit a second time.
  const open = useRef(false);

  const begin = () => {
    setText(p.command);
    open.current = true;
    setEditing(true);
  };
  const end = () => {
    if (!open.current) return;
    open.current = false;
    setEditing(false);
    if (text !== p.command) p.onCommit(text);
  };

  if (editing) {
    return (
      <input
        className="quab-ps-input quab-ps-mono"
        value={text}
        autoFocus
        spellCheck={false}
        onChange={(e) => setText(e.target.value)}
        onBlur={end}
        onKeyDown={(e) => e.key === "Enter" && end()}
      />
    );
  }
  return (
    <>
      <span className="quab-ps-mono quab-ps-faint">{p.command}</span>
      <button type="button" className="quab-ps-button" onClick={begin}>
        {t("command.edit")}
      </button>
    </>
  );
}

export function CommandSettingsRow({ bee, project }: { bee: BeeRecord; project: ProjectRecord }) {
  const t = useTranslation();
  const [expanded, setExpanded] = useState(false);
  const entry = beeEntryOf(project, bee);
  const command = entry?.command ?? bee.command;
  const change = (patch: EntryChange) => updateBeeEntry(project, bee, patch);
  const running = bee.status === "running";

  return (
    <div className="quab-ps-command" data-bee-id={bee.id}>
      <button
        type="button"
        className="quab-ps-command-head"
        aria-expanded={expanded}
        onClick={() => setExpanded((e) => !e)}
      >
        <ChevronDownIcon size={12} className={`quab-ps-chevron${expanded ? "" : " quab-ps-chevron--collapsed"}`} />
        <span className="quab-ps-command-title">
          <span className="quab-ps-command-name">
            {bee.name}
            {entry?.auto_start === true && <span className="quab-ps-badge">Auto</span>}
          </span>
          <span className="quab-ps-mono quab-ps-faint quab-ps-command-line">{command}</span>
        </span>
        <span className="quab-ps-command-status">
          <span className={`quab-ps-status quab-ps-status--${bee.status}`}>{t(STATUS_TEXT[bee.status])}</span>
          {running && <Uptime className="quab-ps-faint quab-ps-uptime" startedAt={bee.startedAt} />}
        </span>
      </button>
      {expanded && (
        <div className="quab-ps-command-details">
          <SettingsRow label={t("command.name")}>
            <span>{bee.name}</span>
          </SettingsRow>
          <SettingsRow label={t("command.command")}>
            <CommandField command={command} onCommit={(text) => change({ command: text })} />
          </SettingsRow>
          <SettingsRow label={t("command.autoStart")} description={t("command.autoStartDesc")}>
            <Switch
              label={t("command.autoStart")}
              checked={entry?.auto_start === true}
              onChange={(on) => change({ auto_start: on })}
            />
          </SettingsRow>
          <SettingsRow label={t("command.autoRestart")} description={t("command.autoRestartDesc")}>
            <Switch
              label={t("command.autoRestart")}
              checked={entry?.auto_restart === true}
              onChange={(on) => change({ auto_restart: on })}
            />
          </SettingsRow>
          <SettingsRow label={t("command.storage")}>
            <span className="quab-ps-faint">{t("command.savedInConfig")}</span>
          </SettingsRow>
        </div>
      )}
    </div>
  );
}
