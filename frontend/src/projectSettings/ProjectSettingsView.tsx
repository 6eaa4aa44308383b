// The page for one open project: its name and run state with Start all / Stop all, where it lives
// and whether its project file is kept out of git, the editor and icon, and one row per
// configured bee. The editor choice lives only as long as the page stays on screen.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { CodeIcon, CopyIcon, FolderOpenIcon, PlayIcon, StopIcon } from "../components/icons";
import { useTranslation, type Translate } from "../i18n";
import { desktop } from "../core";
import { useBeeStore } from "../stores/beeStore";
import type { ProjectRecord } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";
import { copyText } from "../terminal/clipboard";
import { CommandSettingsRow } from "./CommandSettingsRow";
import { DEFAULT_EDITOR, EditorPicker } from "./EditorPicker";
import { ProjectIconPicker } from "./ProjectIconPicker";
import { displayNameOf, renameProject, runningCountOf, startAll, stopAll, type RunningCount } from "./projectActions";
import { SettingsRow, SettingsSection, Switch } from "./SettingsParts";
import { useGitignoreSwitch } from "./useGitignoreSwitch";
import "./projectSettings.css";

function ProjectName({ project }: { project: ProjectRecord }) {
  const shown = displayNameOf(project);
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(shown);
  // Escape and Enter end editing; the blur that follows must not commit again.
  const open = useRef(false);

  useEffect(() => {
    open.current = false;
    setEditing(false);
    setText(shown);
  }, [project.id, project.config.name, project.name, shown]);

  const begin = () => {
    setText(shown);
    open.current = true;
    setEditing(true);
  };
  const finish = (commit: boolean) => {
    if (!open.current) return;
    open.current = false;
    setEditing(false);
    if (commit) renameProject(project, text);
    else setText(shown);
  };

  if (!editing) {
    return (
      <button type="button" className="quab-ps-title" onClick={begin}>
        {shown}
      </button>
    );
  }
  return (
    <input
      className="quab-ps-input quab-ps-title-input"
      value={text}
      autoFocus
      onChange={(e) => setText(e.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(e) => {
        if (e.key === "Enter") finish(true);
        else if (e.key === "Escape") finish(false);
      }}
    />
  );
}

function RunningText({ count, t, withTotal }: { count: RunningCount; t: Translate; withTotal: boolean }) {
  const total = `${count.total} ${t("project.total")}`;
  if (count.running === 0) return <span className="quab-ps-faint">{total}</span>;
  return (
    <span>
      <span className="quab-ps-success">{t("project.runningCount", { count: count.running, total: count.total })}</span>
      {withTotal && <span className="quab-ps-faint">{` · ${total}`}</span>}
    </span>
  );
}

function IconButton(p: { caption: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className="quab-ps-icon-button" title={p.caption} aria-label={p.caption} onClick={p.onClick}>
      {p.children}
    </button>
  );
}

export function ProjectSettingsView({ project }: { project: ProjectRecord }) {
  const t = useTranslation();
  const allBees = useBeeStore((s) => s.bees);
  const bees = [...allBees.values()].filter((b) => b.projectId === project.id);
  const count = runningCountOf(bees);
  const configured = bees.filter((b) => b.type !== "terminal");
  const [editor, setEditor] = useState<string>(DEFAULT_EDITOR);
  const [ignored, setIgnored] = useGitignoreSwitch(project.path);
  const everyBeeRuns = bees.length > 0 && count.running === bees.length;

  return (
    <div className="quab-ps">
      <header className="quab-ps-header">
        <ProjectName project={project} />
        <RunningText count={count} t={t} withTotal={false} />
        <div className="quab-ps-header-actions">
          {count.running > 0 && (
            <button type="button" className="quab-ps-button" onClick={() => stopAll(bees)}>
              <StopIcon size={12} />
              {t("project.stopAll")}
            </button>
          )}
          {!everyBeeRuns && (
            <button type="button" className="quab-ps-button" onClick={() => startAll(bees)}>
              <PlayIcon size={12} />
              {t("project.startAll")}
            </button>
          )}
        </div>
      </header>
      <div className="quab-ps-column">
        <SettingsSection title={t("project.overview")}>
          <SettingsRow label={t("project.directory")} description={project.path}>
            <IconButton caption={t("project.copyPath")} onClick={() => copyText(project.path)}>
              <CopyIcon size={14} />
            </IconButton>
            <IconButton
              caption={t("project.revealInFinder")}
              onClick={() => void desktop.revealInFileManager(project.path)}
            >
              <FolderOpenIcon size={14} />
            </IconButton>
            <IconButton
              caption={t("project.openInEditor")}
              onClick={() => void desktop.openInEditor(project.path, editor)}
            >
              <CodeIcon size={14} />
            </IconButton>
          </SettingsRow>
          <SettingsRow label={t("project.config")} description={t("project.configDesc")}>
            <span className="quab-ps-mono quab-ps-faint">quab.yml</span>
          </SettingsRow>
          <SettingsRow label={t("project.gitignoreQuab")} description={t("project.gitignoreQuabDesc")}>
            <Switch label={t("project.gitignoreQuab")} checked={ignored} onChange={setIgnored} />
          </SettingsRow>
          <SettingsRow label={t("project.commandCount")} description={t("project.commandCountDesc")}>
            <RunningText count={count} t={t} withTotal />
          </SettingsRow>
        </SettingsSection>
        <SettingsSection title={t("project.settings")}>
          <SettingsRow label={t("project.editor")} description={t("project.editorDesc")}>
            <EditorPicker value={editor} onChange={setEditor} />
          </SettingsRow>
          <ProjectIconPicker project={project} />
        </SettingsSection>
        <SettingsSection
          title={t("sidebar.commands_section")}
          action={
            <button
              type="button"
              className="quab-ps-button"
              onClick={() => useUIStore.getState().openAddCommand(project.id, "command")}
            >
              {t("project.addCommand")}
            </button>
          }
        >
          {configured.length === 0 && <div className="quab-ps-empty">{t("project.noCommands")}</div>}
          {configured.map((bee) => (
            <CommandSettingsRow key={bee.id} bee={bee} project={project} />
          ))}
        </SettingsSection>
      </div>
    </div>
  );
}
