// View state: theme, open panes and which dialog shows. Dialogs are drawn while a field here
// says so and closed by clearing it.

import { create } from "zustand";
import { applyTheme, nextTheme, type ThemeChoice } from "../theme/theme";
import { useBeeStore } from "./beeStore";
import { persistExtraSettings } from "./settingsStore";

export type AddCommandType = "agent" | "command";
export type WorkspaceManageMode = "create" | "rename" | "delete";

export interface AddCommandModal {
  projectId: string;
  type: AddCommandType;
}

export interface WorkspaceManageModal {
  mode: WorkspaceManageMode;
  workspaceId?: string;
}

interface UIState {
  theme: ThemeChoice;
  sidebarOpen: boolean;
  paletteOpen: boolean;
  addCommandModal: AddCommandModal | null;
  setupProjectDir: string | null;
  settingsOpen: boolean;
  changesPanelBeeId: string | null;
  workspaceOnboardingOpen: boolean;
  workspaceManageModal: WorkspaceManageModal | null;
  setTheme: (theme: ThemeChoice) => void;
  toggleTheme: () => void;
  toggleSidebar: () => void;
  togglePalette: () => void;
  setPaletteOpen: (open: boolean) => void;
  openAddCommand: (projectId: string, type: AddCommandType) => void;
  closeAddCommand: () => void;
  openSetupProject: (dir: string) => void;
  closeSetupProject: () => void;
  openSettings: () => void;
  closeSettings: () => void;
  toggleChangesPanel: (beeId: string) => void;
  closeChangesPanel: () => void;
  openWorkspaceOnboarding: () => void;
  closeWorkspaceOnboarding: () => void;
  openWorkspaceManage: (mode: WorkspaceManageMode, workspaceId?: string) => void;
  closeWorkspaceManage: () => void;
}

// The first frame already shows the system's variant, before any setting is read.
applyTheme("system");

export const useUIStore = create<UIState>()((set, get) => {
  const chooseTheme = (theme: ThemeChoice) => {
    applyTheme(theme);
    set({ theme });
    persistExtraSettings({ theme });
  };
  return {
    theme: "system",
    sidebarOpen: true,
    paletteOpen: false,
    addCommandModal: null,
    setupProjectDir: null,
    settingsOpen: false,
    changesPanelBeeId: null,
    workspaceOnboardingOpen: false,
    workspaceManageModal: null,

    setTheme: chooseTheme,
    toggleTheme: () => chooseTheme(nextTheme(get().theme)),
    toggleSidebar: () => set((s) => ({ sidebarOpen: !s.sidebarOpen })),
    togglePalette: () => set((s) => ({ paletteOpen: !s.paletteOpen })),
    setPaletteOpen: (paletteOpen) => set({ paletteOpen }),
    openAddCommand: (projectId, type) => set({ addCommandModal: { projectId, type } }),
    closeAddCommand: () => set({ addCommandModal: null }),
    openSetupProject: (dir) => set({ setupProjectDir: dir }),
    closeSetupProject: () => set({ setupProjectDir: null }),
    openSettings: () => {
      set({ settingsOpen: true });
      useBeeStore.setState({ activeBeeId: null, showProjectSettings: false });
    },
    closeSettings: () => set({ settingsOpen: false }),
    toggleChangesPanel: (beeId) =>
      set((s) => ({ changesPanelBeeId: s.changesPanelBeeId === beeId ? null : beeId })),
    closeChangesPanel: () => set({ changesPanelBeeId: null }),
    openWorkspaceOnboarding: () => set({ workspaceOnboardingOpen: true }),
    closeWorkspaceOnboarding: () => set({ workspaceOnboardingOpen: false }),
    openWorkspaceManage: (mode, workspaceId) =>
      set({ workspaceManageModal: workspaceId === undefined ? { mode } : { mode, workspaceId } }),
    closeWorkspaceManage: () => set({ workspaceManageModal: null }),
  };
});
