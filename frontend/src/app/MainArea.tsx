// The main area: every mounted terminal view stacked (only the active one visible), and the
// hint shown while no bee is active. Views stay mounted while their bee exists, so switching
// back needs no attach or replay.

import { memo, useEffect, useMemo, useRef } from "react";
import { useShallow } from "zustand/react/shallow";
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
import { nextMountedTerminals, terminalConfigFor, viewConfigOf } from "./terminalConfig";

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

/**
 * One mounted view, following its own bee's record, project and hold: a bee joining, changing
 * or leaving renders its own view and leaves the others alone, whatever their number.
 */
const MountedBee = memo(function MountedBee({ id, visible }: { id: string; visible: boolean }) {
  const bee = useBeeStore((s) => s.bees.get(id));
  const projectId = bee?.projectId;
  const project = useProjectStore((s) => (projectId === undefined ? undefined : s.projects.get(projectId)));
  const held = useAutoRestartHolds((s) => s.held.has(id));
  const config = useMemo(() => (bee ? viewConfigOf(bee, project, held) : null), [bee, project, held]);
  if (!bee || !config) return null;
  return (
    <div className={`quab-terminal-slot${visible ? " quab-terminal-slot--visible" : ""}`}>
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
});

export function MainArea() {
  const activeBeeId = useBeeStore((s) => s.activeBeeId);
  const showProjectSettings = useBeeStore((s) => s.showProjectSettings);
  const projects = useProjectStore((s) => s.projects);
  const activeProjectId = useProjectStore((s) => s.activeProjectId);
  const settingsOpen = useUIStore((s) => s.settingsOpen);
  const startsWaiting = useStartRequests((s) => s.waiting);
  const activeProject = activeProjectId === null ? undefined : projects.get(activeProjectId);
  const projectSettingsShown = showProjectSettings && !settingsOpen && activeProject !== undefined;

  // The list changes only when a view is to mount or its bee is gone, so the bees' own changes
  // (a status, a name) never render the list. Recomputing from the previous list is idempotent.
  const mounted = useRef<string[]>([]);
  mounted.current = useBeeStore(
    useShallow((s) =>
      nextMountedTerminals(mounted.current, { bees: s.bees, projects, activeBeeId: s.activeBeeId, startsWaiting }),
    ),
  );

  // A start waiting for a view that gets none (its bee or its project is gone) ends here.
  const mountedIds = mounted.current;
  useEffect(() => {
    const world = { bees: useBeeStore.getState().bees, projects, activeBeeId: null };
    for (const id of startsWaiting.keys()) if (terminalConfigFor(id, world) === null) cancelStart(id);
  }, [startsWaiting, projects, mountedIds]);

  return (
    <div className="quab-main-area">
      {projectSettingsShown && <ProjectSettingsView project={activeProject} />}
      {mountedIds.map((id) => (
        <MountedBee key={id} id={id} visible={id === activeBeeId && !showProjectSettings} />
      ))}
      {activeBeeId === null && <EmptyHint hasActiveProject={activeProjectId !== null} />}
    </div>
  );
}
