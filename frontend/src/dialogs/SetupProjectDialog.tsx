// The dialog that writes a new quab.yml for a folder: proposals from the detected stack, an icon
// from the project's images, and Create, which goes on only once the file is written. A quab.yml
// already in the folder (one that failed to load, say with a typo) is never replaced unasked.

import { useEffect, useRef, useState } from "react";
import { useTranslation } from "../i18n";
import { projectFiles } from "../core";
import { CloseIcon, PlusIcon } from "../components/icons";
import { configPathOf } from "../project/ids";
import { serializeQuabYaml } from "../project/quabYaml";
import { Modal } from "./Modal";
import {
  buildSetupConfig,
  detectSetup,
  probeExistingConfig,
  type ExistingConfig,
  type FoundImage,
  type Proposal,
} from "./setupProject";
import "./dialogs.css";
import { isSubmitShortcut } from "./submitShortcut";

export interface SetupProjectDialogProps {
  projectDir: string;
  onComplete: (configPath: string) => void;
  onCancel: () => void;
}

export function SetupProjectDialog({ projectDir, onComplete, onCancel }: SetupProjectDialogProps) {
  const t = useTranslation();
  const [detecting, setDetecting] = useState(true);
  const [displayName, setDisplayName] = useState("");
  const [images, setImages] = useState<FoundImage[]>([]);
  const [icon, setIcon] = useState<string | null>(null);
  const [iconListOpen, setIconListOpen] = useState(false);
  const [proposals, setProposals] = useState<Proposal[]>([]);
  const [gitignore, setGitignore] = useState(false);
  const [existing, setExisting] = useState<ExistingConfig>({ kind: "none" });
  const [confirmingReplace, setConfirmingReplace] = useState(false);
  const [creating, setCreating] = useState(false);
  const nextKey = useRef(0);

  useEffect(() => {
    let cancelled = false;
    void Promise.all([detectSetup(projectDir), probeExistingConfig(configPathOf(projectDir))]).then(
      ([detection, found]) => {
        if (cancelled) return;
        setDisplayName(detection.displayName);
        setImages(detection.images);
        setProposals(detection.proposals.map((p) => ({ ...p, key: nextKey.current++ })));
        setExisting(found);
        setDetecting(false);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [projectDir]);

  if (detecting) {
    return (
      <div className="quab-dialog-backdrop">
        <div className="quab-setup-detecting" role="status">
          {t("setup.detecting")}
        </div>
      </div>
    );
  }

  const addProposal = () =>
    setProposals((list) => [
      ...list,
      { key: nextKey.current++, name: "", command: "", type: "command", autoStart: false },
    ]);
  const changeProposal = (key: number, change: Partial<Proposal>) =>
    setProposals((list) => list.map((p) => (p.key === key ? { ...p, ...change } : p)));
  const removeProposal = (key: number) => setProposals((list) => list.filter((p) => p.key !== key));

  const chooseIcon = (path: string | null) => {
    setIcon(path);
    setIconListOpen(false);
  };
  const iconSrc = images.find((image) => image.path === icon)?.src;

  const canCreate = displayName.trim() !== "" && !creating;

  const create = async () => {
    if (!canCreate) return;
    if (existing.kind !== "none" && !confirmingReplace) {
      setConfirmingReplace(true);
      return;
    }
    setCreating(true);
    const configPath = configPathOf(projectDir);
    const config = buildSetupConfig(displayName, icon, proposals);
    try {
      await projectFiles.create(configPath, serializeQuabYaml(config));
    } catch {
      // Nothing was written: the form stays as it is, and the .gitignore is left alone.
      setCreating(false);
      return;
    }
    if (gitignore) await projectFiles.setGitignored(projectDir, true).catch(() => {});
    onComplete(configPath);
  };

  const footer = confirmingReplace ? (
    <>
      <span className="quab-dialog-footer-start" role="alert">
        {t("setup.replaceConfirm")}
      </span>
      <button type="button" className="quab-button" onClick={() => setConfirmingReplace(false)}>
        {t("setup.cancel")}
      </button>
      <button
        type="button"
        className="quab-button quab-button--danger"
        disabled={!canCreate}
        onClick={() => void create()}
      >
        {t("setup.replace")}
      </button>
    </>
  ) : (
    <>
      <label className="quab-check quab-dialog-footer-start">
        <input type="checkbox" checked={gitignore} onChange={(e) => setGitignore(e.target.checked)} />
        {t("setup.gitignoreQuab")}
      </label>
      <button type="button" className="quab-button" onClick={onCancel}>
        {t("setup.cancel")}
      </button>
      <button
        type="button"
        className="quab-button quab-button--primary"
        disabled={!canCreate}
        onClick={() => void create()}
      >
        {t("setup.create")}
      </button>
    </>
  );

  return (
    <Modal
      title={t("setup.title")}
      width={520}
      scrolling
      onClose={onCancel}
      closeLabel={t("setup.cancel")}
      onBackdropClick={onCancel}
      onEscape={onCancel}
      onKeyDown={(event) => {
        if (!isSubmitShortcut(event.nativeEvent)) return;
        event.preventDefault();
        void create();
      }}
      footer={footer}
    >
      {existing.kind !== "none" && (
        <div className="quab-notice" role="alert">
          <span>{existing.kind === "broken" ? t("setup.existingBroken") : t("setup.existingFile")}</span>
          {existing.kind === "broken" && <span className="quab-notice-detail">{existing.message}</span>}
        </div>
      )}

      <label className="quab-field">
        <span className="quab-field-label">{t("setup.displayName")}</span>
        <input className="quab-input" value={displayName} autoFocus onChange={(e) => setDisplayName(e.target.value)} />
      </label>

      <div className="quab-field">
        <span className="quab-field-label">{t("setup.icon")}</span>
        <div className="quab-setup-icon-row">
          {icon !== null && iconSrc && <img className="quab-setup-icon-preview" src={iconSrc} alt="" />}
          <button
            type="button"
            className="quab-button quab-button--small"
            aria-expanded={iconListOpen}
            onClick={() => setIconListOpen((open) => !open)}
          >
            {icon === null ? t("setup.chooseIcon") : t("setup.change")}
          </button>
          {icon !== null && <span className="quab-setup-icon-path">{icon}</span>}
        </div>
        {iconListOpen && (
          <div className="quab-setup-icon-list" role="listbox">
            {icon !== null && (
              <button
                type="button"
                role="option"
                aria-selected={false}
                className="quab-setup-icon-option"
                onClick={() => chooseIcon(null)}
              >
                {t("setup.none")}
              </button>
            )}
            {images.length === 0 && <span className="quab-setup-icon-option">{t("project.noImages")}</span>}
            {images.map((image) => (
              <button
                key={image.path}
                type="button"
                role="option"
                aria-selected={image.path === icon}
                className="quab-setup-icon-option"
                onClick={() => chooseIcon(image.path)}
              >
                <img src={image.src} alt="" />
                <span>{image.path}</span>
              </button>
            ))}
          </div>
        )}
      </div>

      <label className="quab-field">
        <span className="quab-field-label">{t("setup.directory")}</span>
        <input className="quab-input quab-input--mono" value={projectDir} readOnly />
      </label>

      <div className="quab-field">
        <div className="quab-setup-commands-head">
          <span className="quab-field-label">{t("setup.commands")}</span>
          <span className="quab-field-hint">{t("setup.commandsHint")}</span>
          <button type="button" className="quab-button quab-button--small" onClick={addProposal}>
            <PlusIcon size={12} />
            {t("setup.add")}
          </button>
        </div>
        {proposals.length === 0 && (
          <>
            <span className="quab-field-hint">{t("setup.noCommands")}</span>
            <button type="button" className="quab-link" onClick={addProposal}>
              {t("setup.addCommand")}
            </button>
          </>
        )}
        {proposals.map((proposal) => (
          <ProposalBox
            key={proposal.key}
            proposal={proposal}
            onChange={(change) => changeProposal(proposal.key, change)}
            onRemove={() => removeProposal(proposal.key)}
          />
        ))}
      </div>
    </Modal>
  );
}

function ProposalBox(props: {
  proposal: Proposal;
  onChange: (change: Partial<Proposal>) => void;
  onRemove: () => void;
}) {
  const t = useTranslation();
  const { proposal, onChange } = props;
  return (
    <div className="quab-setup-proposal">
      <div className="quab-setup-proposal-row">
        <input
          className="quab-input"
          value={proposal.name}
          placeholder={t("setup.namePlaceholder")}
          onChange={(e) => onChange({ name: e.target.value })}
        />
        <div className="quab-segmented" role="group">
          <button
            type="button"
            aria-pressed={proposal.type === "command"}
            onClick={() => onChange({ type: "command" })}
          >
            {t("setup.commandType")}
          </button>
          <button type="button" aria-pressed={proposal.type === "agent"} onClick={() => onChange({ type: "agent" })}>
            {t("setup.agentType")}
          </button>
        </div>
        <button
          type="button"
          className="quab-dialog-close"
          title={t("setup.remove")}
          aria-label={t("setup.remove")}
          onClick={props.onRemove}
        >
          <CloseIcon size={14} />
        </button>
      </div>
      <input
        className="quab-input quab-input--mono"
        value={proposal.command}
        placeholder={t("setup.commandPlaceholder")}
        spellCheck={false}
        onChange={(e) => onChange({ command: e.target.value })}
      />
      <label className="quab-check">
        <input
          type="checkbox"
          checked={proposal.autoStart}
          onChange={(e) => onChange({ autoStart: e.target.checked })}
        />
        {t("setup.autoStart")}
      </label>
    </div>
  );
}
