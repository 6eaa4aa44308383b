// Records and store resets shared by the App's and the sidebar's tests.

import { useContextMenuStore } from "../components/contextMenuState";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useMetricsStore } from "../stores/metricsStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { defaultSettings } from "../stores/settingsSchema";
import { useSettingsStore } from "../stores/settingsStore";
import { useTokenStore } from "../stores/tokenStore";
import { useUIStore } from "../stores/uiStore";
import { useStartRequests } from "../terminal/startRequests";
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

export function resetStores(): void {
  seedStores([], []);
  useSettingsStore.setState(defaultSettings());
  useMetricsStore.setState({ metrics: new Map() });
  useTokenStore.setState({ tokens: new Map() });
  useContextMenuStore.setState({ menu: null });
  useUIStore.setState({
    sidebarOpen: true,
    paletteOpen: false,
    addCommandModal: null,
    setupProjectDir: null,
    settingsOpen: false,
    changesPanelBeeId: null,
    workspaceOnboardingOpen: false,
    workspaceManageModal: null,
    overlayOrder: [],
  });
  useStartRequests.setState({ waiting: new Set(), listening: new Set() });
}
