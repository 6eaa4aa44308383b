// The first start's dialog: it cannot be dismissed, only answered by creating the first workspace,
// which becomes the active one.

import { useState } from "react";
import { useTranslation } from "../i18n";
import { useUIStore } from "../stores/uiStore";
import { Modal } from "./Modal";
import { createAndActivateWorkspace } from "./workspaceActions";

export function WorkspaceOnboarding() {
  const t = useTranslation();
  const [name, setName] = useState("");
  const canCreate = name.trim() !== "";

  const create = () => {
    if (createAndActivateWorkspace(name) !== null) useUIStore.getState().closeWorkspaceOnboarding();
  };

  return (
    <Modal
      title={t("workspace.onboarding.title")}
      width={420}
      footer={
        <button type="button" className="quab-button quab-button--primary" disabled={!canCreate} onClick={create}>
          {t("workspace.onboarding.create")}
        </button>
      }
    >
      <p className="quab-dialog-text">{t("workspace.onboarding.description")}</p>
      <input
        className="quab-input"
        value={name}
        placeholder={t("workspace.onboarding.namePlaceholder")}
        aria-label={t("workspace.onboarding.title")}
        autoFocus
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            create();
          }
        }}
      />
    </Modal>
  );
}
