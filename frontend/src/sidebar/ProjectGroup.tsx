// One open project in the sidebar: its header (name, figures, hover actions, drag handle), its
// three sections and its menu. Bee actions act on all the project's bees, not only the shown ones.

import { useEffect, useRef, useState, type MouseEvent, type ReactElement } from "react";
import { useShallow } from "zustand/react/shallow";
import { stoppable } from "../bees/autoRestart";
import { stopBee } from "../bees/beeRemoval";
import { openContextMenu, type ContextMenuItem } from "../components/contextMenuState";
import {
  BotIcon,
  ChevronDownIcon,
  ChevronRightIcon,
  CodeIcon,
  FolderOpenIcon,
  LightningIcon,
  PlayIcon,
  StopIcon,
  TerminalIcon,
} from "../components/icons";
import { shortcutLabel } from "../components/shortcuts";
import { useTranslation } from "../i18n";
import { desktop } from "../core";
import { beesOfProject, useBeeStore, type BeeRecord } from "../stores/beeStore";
import type { ProjectRecord } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { restartBee } from "../bees/restartBee";
import { startBee as requestStart } from "../terminal/startRequests";
import { addAgentFromTool, FIRST_START_DELAY_MS, removeBeeFromProject } from "../bees/beeActions";
import { BeeSection } from "./BeeSection";
import { filterProjectBees, projectDisplayName } from "./filter";
import { GripIcon } from "./GripIcon";
import { ProjectIcon } from "./ProjectIcon";
import { ProjectMetricsSummary } from "./ProjectMetricsSummary";
import { useRowActions } from "./rowActions";
import { planSections } from "./sections";
import { showChosenBee } from "../terminal/focusOnShow";

export interface ProjectGroupProps {
  project: ProjectRecord;
  filter: string;
  isActiveProject: boolean;
  onSelectProject: (id: string) => void;
  onAddTerminal: (projectId: string, dir: string) => void;
  onRemoveProject: (project: ProjectRecord) => void;
  onMoveUp?: () => void;
  onMoveDown?: () => void;
  /** Pressing the drag handle starts dragging this group. */
  onDragStart?: (e: MouseEvent) => void;
  dragState?: "dragged" | "target";
}

const SECTION_LOOK = {
  agent: { name: "sidebar.agents", icon: BotIcon, add: "sidebar.addAgent" },
  terminal: { name: "sidebar.terminals", icon: TerminalIcon, add: "sidebar.addTerminal" },
  command: { name: "sidebar.commands_section", icon: LightningIcon, add: "sidebar.addCommand" },
} as const;

/** Timers that die with the component, so a late start never outlives the group. */
function useTimers() {
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const own = timers.current;
    return () => {
      own.forEach(clearTimeout);
      own.clear();
    };
  }, []);
  return (run: () => void, ms: number) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  };
}

// mod+1 to mod+9 act on the shown project alone, so only its rows carry the hints.
const NO_SHORTCUTS: ReadonlyMap<string, number> = new Map();

export function ProjectGroup(p: ProjectGroupProps) {
  const t = useTranslation();
  const { project } = p;
  const [collapsed, setCollapsed] = useState(false);
  const [hovered, setHovered] = useState(false);
  const started = useRef(new Set<string>());
  const schedule = useTimers();

  const projectBees = useBeeStore(useShallow((s) => beesOfProject(s.bees, project.id)));
  const activeBeeId = useBeeStore((s) => s.activeBeeId);
  const agentTools = useSettingsStore((s) => s.agentTools);
  const showOpenInTerminal = useSettingsStore((s) => s.showOpenInTerminal);
  const showRevealInFinder = useSettingsStore((s) => s.showRevealInFinder);
  const showOpenInEditor = useSettingsStore((s) => s.showOpenInEditor);

  const select = () => p.onSelectProject(project.id);
  const selectBee = (id: string) => {
    showChosenBee(id);
    select();
  };
  const startBee = (id: string) => {
    const before = started.current.has(id);
    started.current.add(id);
    selectBee(id);
    if (useBeeStore.getState().bees.get(id)?.status === "running") return;
    if (before) requestStart(id);
    else schedule(() => requestStart(id), FIRST_START_DELAY_MS);
  };
  const rowActions = useRowActions({
    select: selectBee,
    start: startBee,
    stop: stopBee,
    restart: restartBee,
    remove: (id) => void removeBeeFromProject(id),
    rename: (id, name) => useBeeStore.getState().renameBee(id, name, true),
  });

  const shown = filterProjectBees(project, projectBees, p.filter);
  if (shown === null) return null;

  const running = projectBees.filter((b) => b.status === "running");
  const ui = useUIStore.getState();
  const forEach = (pick: (b: BeeRecord) => boolean, act: (id: string) => void) =>
    projectBees.filter(pick).forEach((b) => act(b.id));
  const isRunning = (b: BeeRecord) => b.status === "running";
  const startAll = () => forEach((b) => !isRunning(b), startBee);
  const stopAll = () => forEach(stoppable, stopBee);
  const addTerminal = () => p.onAddTerminal(project.id, project.path);
  const showSettings = () => {
    if (!p.isActiveProject) select();
    useUIStore.getState().setShowProjectSettings(true);
  };

  const openGroupMenu = (e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    const divider: ContextMenuItem = { label: "", action: () => {}, separator: true };
    const items: ContextMenuItem[] = [
      {
        label: t("menu.startAll"),
        action: startAll,
        disabled: !projectBees.some((b) => b.status === "stopped" || b.status === "crashed"),
      },
      { label: t("menu.stopAll"), action: stopAll, disabled: !projectBees.some(stoppable) },
      {
        label: t("menu.restartAll"),
        // A running bee has a listening view; a stopped one may have none yet, so it is started
        // the way Start is, which waits for its view.
        action: () => projectBees.forEach((b) => (isRunning(b) ? restartBee(b.id) : startBee(b.id))),
        disabled: projectBees.length === 0,
      },
      {
        label: t("menu.restartRunning"),
        action: () => forEach(isRunning, restartBee),
        disabled: running.length === 0,
      },
      divider,
      {
        label: t("menu.addAgent"),
        shortcut: shortcutLabel("E"),
        action: () => ui.openAddCommand(project.id, "agent"),
        children: agentTools
          .filter((tool) => tool.enabled)
          .map((tool) => ({ label: tool.name, action: () => addAgentFromTool(project, tool, schedule) })),
      },
      { label: t("menu.addTerminal"), shortcut: shortcutLabel("T"), action: addTerminal },
      {
        label: t("menu.addCommand"),
        shortcut: shortcutLabel("D"),
        action: () => ui.openAddCommand(project.id, "command"),
      },
      divider,
      { label: t("menu.projectSettings"), action: showSettings },
      ...(p.onMoveUp ? [{ label: t("menu.moveUp"), action: p.onMoveUp }] : []),
      ...(p.onMoveDown ? [{ label: t("menu.moveDown"), action: p.onMoveDown }] : []),
      divider,
      { label: t("menu.removeProject"), action: () => p.onRemoveProject(project), danger: true },
    ];
    openContextMenu(e.clientX, e.clientY, items);
  };

  const iconButton = (title: string, onClick: () => void, icon: ReactElement) => (
    <button
      type="button"
      className="quab-header-action"
      title={title}
      aria-label={title}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      {icon}
    </button>
  );

  const sectionProps = { activeBeeId, rowActions };
  const addFor = {
    agent: () => ui.openAddCommand(project.id, "agent"),
    terminal: addTerminal,
    command: () => ui.openAddCommand(project.id, "command"),
  };

  const className = [
    "quab-project-group",
    p.dragState === "dragged" ? "quab-project-group--dragged" : "",
    p.dragState === "target" ? "quab-project-group--target" : "",
  ]
    .filter(Boolean)
    .join(" ");

  return (
    <div className={className} data-project-id={project.id} onContextMenu={openGroupMenu}>
      <div
        className={`quab-project-header${p.isActiveProject ? " quab-project-header--active" : ""}`}
        onMouseEnter={() => setHovered(true)}
        onMouseLeave={() => setHovered(false)}
        onDoubleClick={() => setCollapsed((c) => !c)}
      >
        <button
          type="button"
          className="quab-project-chevron"
          aria-label={collapsed ? "expand" : "collapse"}
          onClick={() => setCollapsed((c) => !c)}
        >
          {collapsed ? <ChevronRightIcon size={12} /> : <ChevronDownIcon size={12} />}
        </button>
        <ProjectIcon project={project} runningCount={running.length} />
        <button type="button" className="quab-project-name" onClick={showSettings}>
          {projectDisplayName(project)}
        </button>
        {hovered ? (
          <span className="quab-header-actions">
            {running.length > 0
              ? iconButton(t("menu.stopAll"), stopAll, <StopIcon size={12} />)
              : iconButton(t("menu.startAll"), startAll, <PlayIcon size={12} />)}
            {showOpenInTerminal &&
              iconButton(t("sidebarSettings.openInTerminal"), addTerminal, <TerminalIcon size={12} />)}
            {showRevealInFinder &&
              iconButton(
                t("project.revealInFinder"),
                () => void desktop.revealInFileManager(project.path),
                <FolderOpenIcon size={12} />,
              )}
            {showOpenInEditor &&
              iconButton(
                t("project.openInEditor"),
                () => void desktop.openInEditor(project.path, "Cursor"),
                <CodeIcon size={12} />,
              )}
            <span
              className="quab-drag-handle"
              role="button"
              aria-label="drag"
              onMouseDown={(e) => {
                e.preventDefault();
                e.stopPropagation();
                p.onDragStart?.(e);
              }}
            >
              <GripIcon size={12} />
            </span>
          </span>
        ) : (
          <ProjectMetricsSummary projectBees={projectBees} />
        )}
      </div>
      {!collapsed && (
        <div className="quab-project-body">
          {planSections(shown, projectBees).map((section) => (
            <BeeSection
              key={section.type}
              name={t(SECTION_LOOK[section.type].name)}
              icon={SECTION_LOOK[section.type].icon}
              bees={section.bees}
              numbers={p.isActiveProject ? section.numbers : NO_SHORTCUTS}
              onAdd={addFor[section.type]}
              addLabel={t(SECTION_LOOK[section.type].add)}
              {...sectionProps}
            />
          ))}
        </div>
      )}
    </div>
  );
}
