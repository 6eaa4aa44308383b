// Creating, renaming and deleting a workspace. Deleting only ungroups: the workspace's projects
// stay open, and the store refuses to delete the last workspace.

import { useState } from "react";
import { useTranslation, type TranslationKey } from "../i18n";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore, type WorkspaceManageMode } from "../stores/uiStore";
import { Modal } from "./Modal";
import { createAndActivateWorkspace } from "./workspaceActions";

const TEXTS: Record<WorkspaceManageMode, { title: TranslationKey; action: TranslationKey }> = {
  create: { title: "workspace.manage.createTitle", action: "workspace.manage.create" },
  rename: { title: "workspace.manage.renameTitle", action: "workspace.manage.rename" },
  delete: { title: "workspace.manage.deleteTitle", action: "workspace.manage.delete" },
};

export function WorkspaceManageDialog() {
  const modal = useUIStore((s) => s.workspaceManageModal);
  if (modal === null) return null;
  // Keyed, so each opening starts with fresh fields.
  return (
    <ManageForm key={`${modal.mode}:${modal.workspaceId ?? ""}`} mode={modal.mode} workspaceId={modal.workspaceId} />
  );
}

function ManageForm({ mode, workspaceId }: { mode: WorkspaceManageMode; workspaceId?: string }) {
  const t = useTranslation();
  const close = useUIStore((s) => s.closeWorkspaceManage);
  const [name, setName] = useState(() =>
    mode === "rename" ? (useSettingsStore.getState().workspaces.find((w) => w.id === workspaceId)?.name ?? "") : "",
  );
  const trimmed = name.trim();
  const canSubmit = mode === "delete" || trimmed !== "";

  const submit = () => {
    const settings = useSettingsStore.getState();
    if (mode === "delete") {
      if (workspaceId !== undefined) settings.deleteWorkspace(workspaceId);
    } else if (trimmed === "") {
      return;
    } else if (mode === "create") {
      createAndActivateWorkspace(trimmed);
    } else if (workspaceId !== undefined) {
      settings.renameWorkspace(workspaceId, trimmed);
    }
    close();
  };

  const footer = (
    <>
      <button type="button" className="quab-button" onClick={close}>
        {t("workspace.manage.cancel")}
      </button>
      <button
        type="button"
        className={`quab-button ${mode === "delete" ? "quab-button--danger" : "quab-button--primary"}`}
        disabled={!canSubmit}
        onClick={submit}
      >
        {t(TEXTS[mode].action)}
      </button>
    </>
  );

  return (
    <Modal
      title={t(TEXTS[mode].title)}
      width={400}
      onClose={close}
      closeLabel={t("workspace.manage.cancel")}
      focusBox={mode === "delete"}
      onEscape={close}
      footer={footer}
    >
      {mode === "delete" ? (
        <p className="quab-dialog-text">{t("workspace.manage.deleteConfirm")}</p>
      ) : (
        <input
          className="quab-input"
          value={name}
          placeholder={t("workspace.manage.namePlaceholder")}
          aria-label={t("workspace.manage.namePlaceholder")}
          autoFocus
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              submit();
            }
          }}
        />
      )}
    </Modal>
  );
}
