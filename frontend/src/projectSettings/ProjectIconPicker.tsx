// The project's icon: a preview read by the core as a data URL, and a file chooser whose answer
// is stored relative to the project folder when the file lies inside it.

import { useEffect, useState } from "react";
import { useTranslation } from "../i18n";
import { dialogs, files } from "../core";
import { iconPath } from "../sidebar/ProjectIcon";
import type { ProjectRecord } from "../stores/projectStore";
import { setProjectIcon } from "./projectActions";
import { SettingsRow } from "./SettingsParts";

export const ICON_EXTENSIONS = ["png", "jpg", "jpeg", "svg", "ico", "webp", "gif"];

function useIconPreview(folder: string, icon: string | null | undefined): string | null {
  const [image, setImage] = useState<string | null>(null);
  useEffect(() => {
    setImage(null);
    if (!icon) return;
    let current = true;
    files.readImage(iconPath(folder, icon)).then(
      (url) => current && setImage(typeof url === "string" && url !== "" ? url : null),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [folder, icon]);
  return image;
}

export function ProjectIconPicker({ project }: { project: ProjectRecord }) {
  const t = useTranslation();
  const image = useIconPreview(project.path, project.config.icon);

  const customize = async () => {
    let chosen: string | null;
    try {
      chosen = await dialogs.pickFile({
        title: t("dialog.chooseIcon"),
        defaultPath: project.path,
        filters: [{ name: "Images", extensions: ICON_EXTENSIONS }],
      });
    } catch {
      return;
    }
    if (chosen !== null) setProjectIcon(project.id, chosen);
  };

  return (
    <SettingsRow label={t("project.icon")} description={t("project.iconDesc")}>
      <span className="quab-ps-icon-preview">
        {image && <img src={image} alt="Project icon" width={24} height={24} draggable={false} />}
      </span>
      <button type="button" className="quab-ps-button" onClick={() => void customize()}>
        {t("project.customize")}
      </button>
    </SettingsRow>
  );
}
