// Records and seeded stores shared by the App's and the sidebar's tests.

import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import type { QuabConfig } from "../types/quab";

export function makeBee(id: string, extra: Partial<BeeRecord> = {}): BeeRecord {
  return {
    id,
    name: id.split("/").pop() ?? id,
    command: "npm run dev",
    workingDir: null,
    status: "stopped",
    exitCode: null,
    pid: null,
    group: null,
    type: "command",
    projectId: "p",
    startedAt: null,
    ...extra,
  };
}

export function makeProject(id: string, extra: Partial<ProjectRecord> = {}): ProjectRecord {
  const path = extra.path ?? `/w/${id}`;
  const config: QuabConfig = extra.config ?? { name: id, bees: {} };
  return { id, name: id, path, configPath: `${path}/quab.yml`, config, ...extra };
}

/** Puts the projects (in this order) and bees into fresh stores; the first of each is active. */
export function seedStores(projects: ProjectRecord[], bees: BeeRecord[]): void {
  useProjectStore.setState({
    projects: new Map(projects.map((p) => [p.id, p])),
    projectOrder: projects.map((p) => p.id),
    activeProjectId: projects[0]?.id ?? null,
  });
  useBeeStore.setState({
    bees: new Map(bees.map((b) => [b.id, b])),
    activeBeeId: bees[0]?.id ?? null,
    showProjectSettings: false,
  });
}

/** What a page at start calls that a test of the whole page answers with nothing. */
export const QUIET_PAGE_CALLS = [
  "save_settings",
  "plugin:window|set_title",
  "plugin:window|set_theme",
  "plugin:notification|is_permission_granted",
  "plugin:notification|request_permission",
  "resize_pty",
  "write_pty",
  "kill_bee",
];
