// Which open projects the sidebar lists, how their order reaches the settings, and adding and
// removing projects. Only the order, the open paths and the workspaces are saved.

import { translate } from "../i18n";
import { configPathOf, projectFolderOf } from "../project/ids";
import { dialogs, projectFiles } from "../core";
import { openAndShowProject, pickProjectFolder, reopenMissingProject } from "../project/openProject";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { useSettingsStore, type WorkspaceRecord } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { getActiveWorkspace } from "./useWorkspaces";

/**
 * The projects of the active workspace in sidebar order, with the Queen project (which has no
 * file) in every workspace; all open projects when no workspace is active.
 */
export function visibleProjects(
  projectOrder: string[],
  projects: Map<string, ProjectRecord>,
  workspace: WorkspaceRecord | undefined,
): ProjectRecord[] {
  const ordered = projectOrder.map((id) => projects.get(id)).filter((p): p is ProjectRecord => p !== undefined);
  if (!workspace) return ordered;
  return ordered.filter((p) => p.configPath === "" || workspace.projectPaths.includes(p.configPath));
}

/**
 * The workspace's paths with its open projects in their new order, each missing project kept in
 * its place; a path neither open nor missing goes.
 */
export function reorderedWorkspacePaths(
  listed: readonly string[],
  openInOrder: readonly string[],
  missing: ReadonlyMap<string, string>,
): string[] {
  const open = openInOrder.filter((path) => listed.includes(path));
  let next = 0;
  return listed.flatMap((path) => {
    if (missing.has(path)) return [path];
    if (!openInOrder.includes(path)) return [];
    return [open[next++]];
  });
}

function writeProjectOrder(): void {
  const { projectOrder, projects, missingProjects } = useProjectStore.getState();
  const paths = projectOrder.map((id) => projects.get(id)?.configPath ?? "").filter((path) => path !== "");
  const settings = useSettingsStore.getState();
  settings.setOpenProjectPaths([...paths, ...settings.openProjectPaths.filter((path) => missingProjects.has(path))]);
  const workspace = getActiveWorkspace();
  if (workspace) {
    settings.reorderProjectsInWorkspace(
      workspace.id,
      reorderedWorkspacePaths(workspace.projectPaths, paths, missingProjects),
    );
  }
}

/** Saves the order once the current event has finished, so every store change of it is in. */
export function persistProjectOrder(): void {
  setTimeout(writeProjectOrder, 0);
}

/** Moves a project onto another's place in `projectOrder`, both given by id. */
export function moveProject(fromId: string, toId: string): void {
  const { projectOrder, reorderProjects } = useProjectStore.getState();
  const from = projectOrder.indexOf(fromId);
  const to = projectOrder.indexOf(toId);
  if (from < 0 || to < 0 || from === to) return;
  reorderProjects(from, to);
  persistProjectOrder();
}

/** The workspace that already lists the project of this folder, if any. */
export function workspaceListing(folder: string): WorkspaceRecord | undefined {
  const configPath = configPathOf(folder);
  return useSettingsStore
    .getState()
    .workspaces.find((w) => w.projectPaths.some((p) => p === configPath || projectFolderOf(p) === folder));
}

export async function addProjectFromPicker(): Promise<void> {
  const folder = await pickProjectFolder();
  if (folder === null) return;
  const listing = workspaceListing(folder);
  const missing = [...useProjectStore.getState().missingProjects.keys()].find((p) => projectFolderOf(p) === folder);
  // A project listed as missing is opened again, not refused as already listed.
  if (missing !== undefined) {
    await reopenMissingProject(missing);
    return;
  }
  if (listing) {
    await dialogs
      .showMessage("Marplune", translate("workspace.alreadyInWorkspace", { name: listing.name }), "warning")
      .catch(() => {});
    return;
  }
  const configPath = configPathOf(folder);
  try {
    await projectFiles.load(configPath);
  } catch {
    useUIStore.getState().openSetupProject(folder);
    return;
  }
  await openAndShowProject(configPath);
}

/** Closes the project in the sidebar; its bees keep running and stay in the bee store. */
export function removeProject(project: ProjectRecord): void {
  useProjectStore.getState().removeProject(project.id);
  const settings = useSettingsStore.getState();
  settings.removeOpenProjectPath(project.configPath);
  const workspace = getActiveWorkspace();
  if (workspace) settings.removeProjectFromWorkspace(workspace.id, project.configPath);
}
