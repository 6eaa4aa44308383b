// The projects the active workspace lists whose file could not be read: each with its path and
// the core's reason, a way to open it again and a way to take it off the workspace.

import { useTranslation } from "../i18n";
import { forgetMissingProject, reopenMissingProject } from "../project/openProject";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";

export function MissingProjects() {
  const t = useTranslation();
  const missing = useProjectStore((s) => s.missingProjects);
  const workspaces = useSettingsStore((s) => s.workspaces);
  const activeWorkspaceId = useSettingsStore((s) => s.activeWorkspaceId);
  const workspace = workspaces.find((w) => w.id === activeWorkspaceId);
  const paths = [...missing.keys()].filter((path) => !workspace || workspace.projectPaths.includes(path));
  if (paths.length === 0) return null;
  return (
    <>
      {paths.map((path) => (
        <div key={path} className="quab-missing-project" data-missing-project={path}>
          <div className="quab-missing-title">{t("notice.missingProject")}</div>
          <div className="quab-missing-path" title={path}>
            {path}
          </div>
          <div className="quab-missing-reason">{missing.get(path)}</div>
          <div className="quab-missing-actions">
            <button type="button" onClick={() => void reopenMissingProject(path)}>
              {t("notice.openAgain")}
            </button>
            <button type="button" onClick={() => forgetMissingProject(path)}>
              {t("notice.removeMissing")}
            </button>
          </div>
        </div>
      ))}
    </>
  );
}
