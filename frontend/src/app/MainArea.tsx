// The main area: every mounted terminal view stacked (only the active one visible), and the
// hint shown while no bee is active. Views stay mounted while their bee exists, so switching
// back needs no attach or replay.

import { memo, useEffect, useRef, useState } from "react";
import { TerminalStatusBar } from "../statusBar/TerminalStatusBar";
import { TerminalView, type StatusBarProps } from "../terminal/TerminalView";
import { modKeyLabel } from "../components/shortcuts";
import { useAutoRestartHolds } from "../bees/autoRestart";
import { useTranslation } from "../i18n";
import { ProjectSettingsView } from "../projectSettings/ProjectSettingsView";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";
import { cancelStart, useStartRequests } from "../terminal/startRequests";
import { handleStatusChange } from "./statusHandler";
import { sameViewProps } from "./sameViewProps";
import { makeConfigCache, nextMountedTerminals, terminalConfigFor } from "./terminalConfig";

function EmptyHint({ hasActiveProject }: { hasActiveProject: boolean }) {
  const t = useTranslation();
  return (
    <div className="quab-empty-hint">
      <div>{t(hasActiveProject ? "empty.selectBee" : "empty.noProjects")}</div>
      <div className="quab-empty-hint-sub">{t("empty.openProject", { mod: modKeyLabel })}</div>
    </div>
  );
}

const renderStatusBar = (props: StatusBarProps) => <TerminalStatusBar {...props} />;

const MountedTerminalView = memo(TerminalView, sameViewProps);

export function MainArea() {
  const bees = useBeeStore((s) => s.bees);
  const activeBeeId = useBeeStore((s) => s.activeBeeId);
  const showProjectSettings = useBeeStore((s) => s.showProjectSettings);
  const projects = useProjectStore((s) => s.projects);
  const activeProjectId = useProjectStore((s) => s.activeProjectId);
  const settingsOpen = useUIStore((s) => s.settingsOpen);
  const startsWaiting = useStartRequests((s) => s.waiting);
  const autoRestartHeld = useAutoRestartHolds((s) => s.held);
  const activeProject = activeProjectId === null ? undefined : projects.get(activeProjectId);
  const projectSettingsShown = showProjectSettings && !settingsOpen && activeProject !== undefined;

  const world = { bees, projects, activeBeeId, startsWaiting, autoRestartHeld };
  // Recomputing from the previous set is idempotent, so a repeated render gives the same set.
  const mounted = useRef<string[]>([]);
  const [configFor] = useState(makeConfigCache);
  mounted.current = nextMountedTerminals(mounted.current, world);

  // A start waiting for a view that gets none (its bee or its project is gone) ends here.
  useEffect(() => {
    for (const id of startsWaiting.keys()) {
      if (terminalConfigFor(id, { bees, projects, activeBeeId }) === null) cancelStart(id);
    }
  }, [startsWaiting, bees, projects, activeBeeId]);

  return (
    <div className="quab-main-area">
      {projectSettingsShown && <ProjectSettingsView project={activeProject} />}
      {mounted.current.map((id) => {
        const bee = bees.get(id);
        const config = configFor(id, world);
        if (!bee || !config) return null;
        const visible = id === activeBeeId && !showProjectSettings;
        return (
          <div key={id} className={`quab-terminal-slot${visible ? " quab-terminal-slot--visible" : ""}`}>
            <MountedTerminalView
              beeId={id}
              name={bee.name}
              config={config}
              isEphemeral={bee.type === "terminal"}
              isVisible={visible}
              autoSpawn={bee.type === "terminal" || bee.type === "agent" || config.auto_start === true}
              onStatusChange={handleStatusChange}
              renderStatusBar={renderStatusBar}
            />
          </div>
        );
      })}
      {activeBeeId === null && <EmptyHint hasActiveProject={activeProjectId !== null} />}
    </div>
  );
}
