// The saves that failed, at the top of the main area where the settings and the project settings
// are edited: each notice gives the core's own text and stays until it is closed. A closed one
// leaves a small "unsaved" mark, which opens it again, until a save of that target succeeds.

import { useTranslation } from "../i18n";
import { useProjectStore } from "../stores/projectStore";
import { SETTINGS_TARGET, useSaveStatusStore } from "../stores/saveStatusStore";
import "./notices.css";

export function SaveNotices() {
  const t = useTranslation();
  const failures = useSaveStatusStore((s) => s.failures);
  const projects = useProjectStore((s) => s.projects);
  if (failures.size === 0) return null;

  const label = (target: string) => {
    if (target === SETTINGS_TARGET) return t("notice.settingsNotSaved");
    const project = projects.get(target);
    return t("notice.projectNotSaved", { project: project?.config.name || project?.name || target });
  };
  const reopen = (target: string) =>
    useSaveStatusStore.setState((s) => {
      const failure = s.failures.get(target);
      return failure ? { failures: new Map(s.failures).set(target, { ...failure, dismissed: false }) } : s;
    });

  return (
    <div className="quab-save-notices" role="status">
      {[...failures].map(([target, failure]) =>
        failure.dismissed ? (
          <button key={target} type="button" className="quab-save-unsaved" onClick={() => reopen(target)}>
            {target === SETTINGS_TARGET
              ? t("notice.settingsUnsaved")
              : t("notice.projectUnsaved", {
                  project: projects.get(target)?.config.name || projects.get(target)?.name || target,
                })}
          </button>
        ) : (
          <div key={target} className="quab-save-notice" role="alert" data-save-target={target}>
            <div className="quab-save-notice-text">
              <div>{label(target)}</div>
              <div className="quab-save-notice-reason">{failure.error}</div>
            </div>
            <button
              type="button"
              className="quab-save-notice-close"
              aria-label={t("notice.dismiss")}
              title={t("notice.dismiss")}
              onClick={() => useSaveStatusStore.getState().dismiss(target)}
            >
              ×
            </button>
          </div>
        ),
      )}
    </div>
  );
}
