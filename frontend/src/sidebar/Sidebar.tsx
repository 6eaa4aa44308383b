// The left column: workspace selector, filter, the active workspace's projects and the footer.
// Its width, filter and drag state live only as long as the sidebar.

import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { openContextMenu } from "../components/contextMenuState";
import { SettingsIcon } from "../components/icons";
import { modKeyLabel } from "../components/shortcuts";
import { ThemeToggle } from "../components/ThemeToggle";
import { useTranslation } from "../i18n";
import { addTerminal } from "../project/projectLoader";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { filterProjectBees } from "./filter";
import { MissingProjects } from "./MissingProjects";
import { ProjectGroup } from "./ProjectGroup";
import { addProjectFromPicker, moveProject, removeProject, visibleProjects } from "./projectList";
import { WorkspaceSelector } from "./WorkspaceSelector";
import "./sidebar.css";

const SIDEBAR_START_WIDTH = 400;
const SIDEBAR_MIN_WIDTH = 240;
const SIDEBAR_MAX_WIDTH = 480;

const clampWidth = (width: number) => Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, width));

interface Drag {
  from: number;
  over: number;
}

/** The shown group whose vertical centre is nearest the pointer. */
function nearestGroup(centres: number[], y: number): number {
  let best = 0;
  centres.forEach((c, i) => {
    if (Math.abs(c - y) < Math.abs(centres[best] - y)) best = i;
  });
  return best;
}

/** Follows the mouse until it is released; the returned function stops early (unmount). */
function followMouse(onMove: (e: MouseEvent) => void, onUp: (e: MouseEvent) => void): () => void {
  const stop = () => {
    document.removeEventListener("mousemove", onMove);
    document.removeEventListener("mouseup", up);
  };
  const up = (e: MouseEvent) => {
    stop();
    onUp(e);
  };
  document.addEventListener("mousemove", onMove);
  document.addEventListener("mouseup", up);
  return stop;
}

export function Sidebar() {
  const t = useTranslation();
  const [width, setWidth] = useState(SIDEBAR_START_WIDTH);
  const [filter, setFilter] = useState("");
  const [drag, setDrag] = useState<Drag | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const stopFollowing = useRef<(() => void) | null>(null);
  useEffect(() => () => stopFollowing.current?.(), []);

  const projects = useProjectStore((s) => s.projects);
  const projectOrder = useProjectStore((s) => s.projectOrder);
  const activeProjectId = useProjectStore((s) => s.activeProjectId);
  const workspaces = useSettingsStore((s) => s.workspaces);
  const activeWorkspaceId = useSettingsStore((s) => s.activeWorkspaceId);
  const showFilter = useSettingsStore((s) => s.showFilter);
  const showSettingsFooter = useSettingsStore((s) => s.showSettingsFooter);

  const bees = useBeeStore((s) => s.bees);

  const workspace = workspaces.find((w) => w.id === activeWorkspaceId);
  // The groups the filter leaves; drag targets and move up/down go by this list.
  const shown = visibleProjects(projectOrder, projects, workspace).filter(
    (project) =>
      filterProjectBees(
        project,
        [...bees.values()].filter((b) => b.projectId === project.id),
        filter,
      ) !== null,
  );

  const startResize = (e: ReactMouseEvent) => {
    e.preventDefault();
    const startX = e.clientX;
    const startWidth = width;
    stopFollowing.current?.();
    stopFollowing.current = followMouse(
      (m) => setWidth(clampWidth(startWidth + m.clientX - startX)),
      () => (stopFollowing.current = null),
    );
  };

  const startDrag = (index: number) => {
    const ids = shown.map((p) => p.id);
    setDrag({ from: index, over: index });
    let over = index;
    stopFollowing.current?.();
    stopFollowing.current = followMouse(
      (m) => {
        const groups = [...(list.current?.querySelectorAll<HTMLElement>("[data-project-id]") ?? [])];
        if (groups.length === 0) return;
        const centres = groups.map((g) => {
          const r = g.getBoundingClientRect();
          return r.top + r.height / 2;
        });
        const nearest = groups[nearestGroup(centres, m.clientY)].dataset.projectId ?? "";
        const at = ids.indexOf(nearest);
        if (at >= 0) over = at;
        setDrag({ from: index, over });
      },
      () => {
        stopFollowing.current = null;
        setDrag(null);
        if (over !== index && ids[index] !== undefined && ids[over] !== undefined) {
          moveProject(ids[index], ids[over]);
        }
      },
    );
  };

  const selectProject = (id: string) => useProjectStore.getState().setActiveProject(id);

  return (
    <aside className="quab-sidebar" style={{ width }}>
      <WorkspaceSelector />
      {showFilter && (
        <input
          className="quab-sidebar-filter"
          type="search"
          placeholder={t("sidebar.filter")}
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
        />
      )}
      <div
        ref={list}
        className="quab-sidebar-list"
        onContextMenu={(e) => {
          e.preventDefault();
          openContextMenu(e.clientX, e.clientY, [
            { label: t("sidebar.addProject"), action: () => void addProjectFromPicker() },
          ]);
        }}
      >
        {shown.length === 0 && <div className="quab-sidebar-empty">{t("empty.noProjects")}</div>}
        {shown.map((project, i) => (
          <ProjectGroup
            key={project.id}
            project={project}
            filter={filter}
            isActiveProject={project.id === activeProjectId}
            onSelectProject={selectProject}
            onAddTerminal={(id, dir) => void addTerminal(id, dir).catch(() => {})}
            onRemoveProject={removeProject}
            onMoveUp={i > 0 ? () => moveProject(project.id, shown[i - 1].id) : undefined}
            onMoveDown={i < shown.length - 1 ? () => moveProject(project.id, shown[i + 1].id) : undefined}
            onDragStart={() => startDrag(i)}
            dragState={
              drag?.from === i ? "dragged" : drag && drag.over === i && drag.over !== drag.from ? "target" : undefined
            }
          />
        ))}
        <MissingProjects />
      </div>
      <div className="quab-sidebar-footer">
        <button type="button" className="quab-footer-add" onClick={() => void addProjectFromPicker()}>
          <span>{t("sidebar.addProject")}</span>
          <span className="quab-footer-hint">{modKeyLabel}O</span>
        </button>
        {showSettingsFooter && (
          <div className="quab-footer-row">
            <span className="quab-footer-hint">{t("sidebar.commands", { mod: modKeyLabel })}</span>
            <ThemeToggle />
            <button
              type="button"
              className="quab-footer-settings"
              title={t("settings.title")}
              aria-label={t("settings.title")}
              onClick={() => useUIStore.getState().openSettings()}
            >
              <SettingsIcon size={14} />
            </button>
          </div>
        )}
      </div>
      <div className="quab-sidebar-resize" onMouseDown={startResize} />
    </aside>
  );
}
