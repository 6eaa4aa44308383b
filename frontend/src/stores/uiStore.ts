// View state: theme, open panes, which dialog shows and what the main area shows (a bee, the
// project settings or the settings view; the bee store keeps which bee). Dialogs are drawn while a
// field here says so and closed by clearing it. A theme chosen by the user is written by the
// settings store's actions; this store only applies it.

import { create } from "zustand";
import { applyTheme, getResolvedTheme, showTheme, type ResolvedTheme } from "../theme/theme";
import type { ThemeChoice } from "../theme/themeChoice";
import { useBeeStore } from "./beeStore";

export type AddCommandType = "agent" | "command";
export type WorkspaceManageMode = "create" | "rename" | "delete";

export interface AddCommandModal {
  projectId: string;
  type: AddCommandType;
}

/** The overlays that can be open together; the one opened last is on top and takes Escape. */
export type Overlay = "palette" | "changes";

export interface WorkspaceManageModal {
  mode: WorkspaceManageMode;
  workspaceId?: string;
}

interface UIState {
  theme: ThemeChoice;
  /** The variant the page shows for `theme`. */
  resolvedTheme: ResolvedTheme;
  sidebarOpen: boolean;
  paletteOpen: boolean;
  addCommandModal: AddCommandModal | null;
  setupProjectDir: string | null;
  settingsOpen: boolean;
  /** What the main area showed when the settings view opened. */
  settingsLeft: { activeBeeId: string | null; showProjectSettings: boolean } | null;
  changesPanelBeeId: string | null;
  workspaceOnboardingOpen: boolean;
  workspaceManageModal: WorkspaceManageModal | null;
  /** The open overlays, the last opened last. */
  overlayOrder: readonly Overlay[];
  /** Shows the bee (none for null) in the main area, closing the project and app settings. */
  setActiveBee: (id: string | null) => void;
  /** Shows or hides the project settings; showing them closes the bee and the app settings. */
  setShowProjectSettings: (show: boolean) => void;
  toggleSidebar: () => void;
  togglePalette: () => void;
  setPaletteOpen: (open: boolean) => void;
  openAddCommand: (projectId: string, type: AddCommandType) => void;
  closeAddCommand: () => void;
  openSetupProject: (dir: string) => void;
  closeSetupProject: () => void;
  openSettings: () => void;
  closeSettings: () => void;
  /** The settings view's own close (its button, Escape): back to what was shown before it. */
  leaveSettings: () => void;
  toggleChangesPanel: (beeId: string) => void;
  closeChangesPanel: () => void;
  openWorkspaceOnboarding: () => void;
  closeWorkspaceOnboarding: () => void;
  openWorkspaceManage: (mode: WorkspaceManageMode, workspaceId?: string) => void;
  closeWorkspaceManage: () => void;
}

/**
 * Applies a choice and keeps `resolvedTheme` with what the page shows, also once the window has
 * taken the choice: "system" after "dark" turns light on a light desktop only then.
 */
export function chooseAppliedTheme(theme: ThemeChoice): void {
  const { resolved, windowSet } = applyTheme(theme);
  useUIStore.setState({ theme, resolvedTheme: resolved });
  void windowSet.then(() => {
    if (useUIStore.getState().theme === "system") useUIStore.setState({ resolvedTheme: showTheme("system") });
  });
}

const withOverlay = (order: readonly Overlay[], overlay: Overlay, open: boolean): Overlay[] => {
  const rest = order.filter((o) => o !== overlay);
  return open ? [...rest, overlay] : rest;
};

export const useUIStore = create<UIState>()((set, get) => ({
  theme: "system",
  resolvedTheme: getResolvedTheme("system"),
  sidebarOpen: true,
  paletteOpen: false,
  addCommandModal: null,
  setupProjectDir: null,
  settingsOpen: false,
  settingsLeft: null,
  changesPanelBeeId: null,
  workspaceOnboardingOpen: false,
  workspaceManageModal: null,
  overlayOrder: [],

  setActiveBee: (id) => {
    useBeeStore.setState({ activeBeeId: id, showProjectSettings: false });
    get().closeSettings();
  },
  setShowProjectSettings: (show) => {
    if (show) {
      useBeeStore.setState({ showProjectSettings: true, activeBeeId: null });
      get().closeSettings();
    } else {
      useBeeStore.setState({ showProjectSettings: false });
    }
  },
  toggleSidebar: () => set((s) => ({ sidebarOpen: !s.sidebarOpen })),
  togglePalette: () => get().setPaletteOpen(!get().paletteOpen),
  setPaletteOpen: (paletteOpen) =>
    set((s) => ({ paletteOpen, overlayOrder: withOverlay(s.overlayOrder, "palette", paletteOpen) })),
  openAddCommand: (projectId, type) => set({ addCommandModal: { projectId, type } }),
  closeAddCommand: () => set({ addCommandModal: null }),
  openSetupProject: (dir) => set({ setupProjectDir: dir }),
  closeSetupProject: () => set({ setupProjectDir: null }),
  openSettings: () => {
    if (get().settingsOpen) return;
    const { activeBeeId, showProjectSettings } = useBeeStore.getState();
    set({ settingsOpen: true, settingsLeft: { activeBeeId, showProjectSettings } });
    useBeeStore.setState({ activeBeeId: null, showProjectSettings: false });
  },
  closeSettings: () => set({ settingsOpen: false, settingsLeft: null }),
  leaveSettings: () => {
    const left = get().settingsLeft;
    get().closeSettings();
    // Back to the bee (or project settings) the view was opened from, if that bee still exists.
    if (!left) return;
    const { bees } = useBeeStore.getState();
    const activeBeeId = left.activeBeeId !== null && bees.has(left.activeBeeId) ? left.activeBeeId : null;
    useBeeStore.setState({ activeBeeId, showProjectSettings: left.showProjectSettings });
  },
  toggleChangesPanel: (beeId) =>
    set((s) => {
      const changesPanelBeeId = s.changesPanelBeeId === beeId ? null : beeId;
      const open = changesPanelBeeId !== null;
      return { changesPanelBeeId, overlayOrder: withOverlay(s.overlayOrder, "changes", open) };
    }),
  closeChangesPanel: () =>
    set((s) => ({ changesPanelBeeId: null, overlayOrder: withOverlay(s.overlayOrder, "changes", false) })),
  openWorkspaceOnboarding: () => set({ workspaceOnboardingOpen: true }),
  closeWorkspaceOnboarding: () => set({ workspaceOnboardingOpen: false }),
  openWorkspaceManage: (mode, workspaceId) =>
    set({ workspaceManageModal: workspaceId === undefined ? { mode } : { mode, workspaceId } }),
  closeWorkspaceManage: () => set({ workspaceManageModal: null }),
}));

// The first frame already shows the system's variant, before any setting is read.
chooseAppliedTheme("system");

/**
 * The overlays' stacking level: above every pane, below the dialogs (950 in their stylesheet)
 * and the context menu (1000).
 */
const OVERLAY_BASE_LEVEL = 900;

/** The stacking level of an open overlay: the later it opened, the higher. */
export function overlayLevel(order: readonly Overlay[], overlay: Overlay): number {
  return OVERLAY_BASE_LEVEL + Math.max(0, order.indexOf(overlay));
}

export function isTopOverlay(overlay: Overlay): boolean {
  const order = useUIStore.getState().overlayOrder;
  return order[order.length - 1] === overlay;
}
