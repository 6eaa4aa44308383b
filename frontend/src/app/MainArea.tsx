// The main area: the terminal views of the bees shown so far stacked (only the active one
// visible), and the hint shown while no bee is active. A bee that runs before it is ever shown
// has a connection without a view (HiddenBees), which its view takes over on its first show;
// from then on the view stays mounted while its bee exists, so switching back needs no attach.

import { memo, useEffect, useMemo, useRef, useState } from "react";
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
import { HiddenBees, HiddenBeesContext } from "../terminal/hiddenBees";
import { beeViewInputs, hiddenBeeSources } from "./hiddenBeeSources";
import { handleStatusChange } from "./statusHandler";
import { sameViewProps } from "./sameViewProps";
import { nextMountedTerminals, terminalConfigFor } from "./terminalConfig";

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
  const view = useMemo(() => (bee ? beeViewInputs(bee, project, held) : null), [bee, project, held]);
  if (!view) return null;
  return (
    <div className={`quab-terminal-slot${visible ? " quab-terminal-slot--visible" : ""}`}>
      <MountedTerminalView
        beeId={id}
        name={view.name}
        config={view.config}
        isEphemeral={view.isEphemeral}
        isVisible={visible}
        autoSpawn={view.autoSpawn}
        onStatusChange={handleStatusChange}
        renderStatusBar={renderStatusBar}
      />
    </div>
  );
});

/**
 * Splits the bees to keep running into those with a view (the active one and every one shown
 * before) and those without. Each list keeps its identity while its members stay.
 */
function useViewedBees(mountedIds: readonly string[], activeBeeId: string | null) {
  const viewed = useRef(new Set<string>());
  return useMemo(() => {
    const mounted = new Set(mountedIds);
    for (const id of viewed.current) if (!mounted.has(id)) viewed.current.delete(id);
    if (activeBeeId !== null && mounted.has(activeBeeId)) viewed.current.add(activeBeeId);
    return {
      viewIds: mountedIds.filter((id) => viewed.current.has(id)),
      hiddenIds: mountedIds.filter((id) => !viewed.current.has(id)),
    };
  }, [mountedIds, activeBeeId]);
}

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

  const mountedIds = mounted.current;
  const { viewIds, hiddenIds } = useViewedBees(mountedIds, activeBeeId);
  const [hiddenBees] = useState(() => new HiddenBees(hiddenBeeSources));
  useEffect(() => () => hiddenBees.close(), [hiddenBees]);
  // After the views' own effects: a view shown for the first time took its bee's connection.
  useEffect(() => hiddenBees.follow(hiddenIds), [hiddenBees, hiddenIds, projects]);

  // A start waiting for a view that gets none (its bee or its project is gone) ends here.
  useEffect(() => {
    const world = { bees: useBeeStore.getState().bees, projects, activeBeeId: null };
    for (const id of startsWaiting.keys()) if (terminalConfigFor(id, world) === null) cancelStart(id);
  }, [startsWaiting, projects, mountedIds]);

  return (
    <HiddenBeesContext.Provider value={hiddenBees}>
      <div className="quab-main-area">
        {projectSettingsShown && <ProjectSettingsView project={activeProject} />}
        {viewIds.map((id) => (
          <MountedBee key={id} id={id} visible={id === activeBeeId && !showProjectSettings} />
        ))}
        {activeBeeId === null && <EmptyHint hasActiveProject={activeProjectId !== null} />}
      </div>
    </HiddenBeesContext.Provider>
  );
}
