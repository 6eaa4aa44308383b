// The settings store and its persistence. Every change schedules one write of the whole document
// 500 ms later (further changes push it back); `persistExtraSettings` writes at once. A failed read
// leaves the defaults; a failed write is said through the save status, and the next change writes
// the whole document again. The theme and the locale are kept by the UI and i18n stores and written
// with the document: a theme the user chooses is written at once, as a changed locale is.

import { create } from "zustand";
import { useI18n } from "../i18n";
import { settingsFile } from "../core";
import { SETTINGS_TARGET, trackSave } from "./saveStatusStore";
import { isThemeChoice, nextTheme, type ThemeChoice } from "../theme/themeChoice";
import {
  buildSettingsDocument,
  defaultSettings,
  isSettingsKey,
  mergeAgentTools,
  SETTINGS_CHECKS,
  SETTINGS_KEYS,
  type AgentTool,
  type SettingsData,
  type Threshold,
  type TokenDisplayMode,
  type WorkspaceRecord,
} from "./settingsSchema";
import { chooseAppliedTheme, useUIStore } from "./uiStore";

export type { AgentTool, SettingsData, Threshold, TokenDisplayMode, WorkspaceRecord };

export const SAVE_DEBOUNCE_MS = 500;

interface SettingsActions {
  setTokenTrackingEnabled: (v: boolean) => void;
  setTokenDisplayMode: (v: TokenDisplayMode) => void;
  setQueenMcpPort: (v: number) => void;
  setInterfaceFontSize: (v: number) => void;
  setTerminalFont: (v: string) => void;
  setFontWeight: (v: number) => void;
  setBoldFontWeight: (v: number) => void;
  setTerminalFontSize: (v: number) => void;
  setLineHeight: (v: number) => void;
  setLetterSpacing: (v: number) => void;
  setNotifyOnCrash: (v: boolean) => void;
  setNotifyOnAgentComplete: (v: boolean) => void;
  setNotifyOnBell: (v: boolean) => void;
  setNotifyOnHook: (v: boolean) => void;
  setNotifyOnlyWhenHidden: (v: boolean) => void;
  setShowFilter: (v: boolean) => void;
  setHideEmptySections: (v: boolean) => void;
  setProjectCpuThreshold: (v: Threshold) => void;
  setProjectMemThreshold: (v: Threshold) => void;
  setProcessCpuThreshold: (v: Threshold) => void;
  setProcessMemThreshold: (v: Threshold) => void;
  setShowOpenInEditor: (v: boolean) => void;
  setShowOpenInTerminal: (v: boolean) => void;
  setShowRevealInFinder: (v: boolean) => void;
  setShowSettingsFooter: (v: boolean) => void;
  setShowTabBar: (v: boolean) => void;
  setAgentTools: (v: AgentTool[]) => void;
  setWorkspaces: (v: WorkspaceRecord[]) => void;
  setActiveWorkspaceId: (id: string | null) => void;
  addWorkspace: (workspace: WorkspaceRecord) => void;
  renameWorkspace: (id: string, name: string) => void;
  /** Refused while at most one workspace exists. */
  deleteWorkspace: (id: string) => void;
  addProjectToWorkspace: (id: string, path: string) => void;
  removeProjectFromWorkspace: (id: string, path: string) => void;
  reorderProjectsInWorkspace: (id: string, paths: string[]) => void;
  setOpenProjectPaths: (paths: string[]) => void;
  addOpenProjectPath: (path: string) => void;
  removeOpenProjectPath: (path: string) => void;
  /** Applies the user's choice and writes it at once. */
  setTheme: (theme: ThemeChoice) => void;
  toggleTheme: () => void;
}

export type SettingsState = SettingsData & SettingsActions;

function chooseTheme(theme: ThemeChoice): void {
  chooseAppliedTheme(theme);
  void persistExtraSettings({ theme });
}

export const useSettingsStore = create<SettingsState>()((set) => {
  const field =
    <K extends keyof SettingsData>(key: K) =>
    (value: SettingsData[K]) =>
      set({ [key]: value } as Pick<SettingsData, K>);
  const mapWorkspace = (id: string, change: (w: WorkspaceRecord) => WorkspaceRecord) =>
    set((s) => ({ workspaces: s.workspaces.map((w) => (w.id === id ? change(w) : w)) }));

  return {
    ...defaultSettings(),
    setTokenTrackingEnabled: field("tokenTrackingEnabled"),
    setTokenDisplayMode: field("tokenDisplayMode"),
    setQueenMcpPort: field("queenMcpPort"),
    setInterfaceFontSize: field("interfaceFontSize"),
    setTerminalFont: field("terminalFont"),
    setFontWeight: field("fontWeight"),
    setBoldFontWeight: field("boldFontWeight"),
    setTerminalFontSize: field("terminalFontSize"),
    setLineHeight: field("lineHeight"),
    setLetterSpacing: field("letterSpacing"),
    setNotifyOnCrash: field("notifyOnCrash"),
    setNotifyOnAgentComplete: field("notifyOnAgentComplete"),
    setNotifyOnBell: field("notifyOnBell"),
    setNotifyOnHook: field("notifyOnHook"),
    setNotifyOnlyWhenHidden: field("notifyOnlyWhenHidden"),
    setShowFilter: field("showFilter"),
    setHideEmptySections: field("hideEmptySections"),
    setProjectCpuThreshold: field("projectCpuThreshold"),
    setProjectMemThreshold: field("projectMemThreshold"),
    setProcessCpuThreshold: field("processCpuThreshold"),
    setProcessMemThreshold: field("processMemThreshold"),
    setShowOpenInEditor: field("showOpenInEditor"),
    setShowOpenInTerminal: field("showOpenInTerminal"),
    setShowRevealInFinder: field("showRevealInFinder"),
    setShowSettingsFooter: field("showSettingsFooter"),
    setShowTabBar: field("showTabBar"),
    setAgentTools: field("agentTools"),
    setWorkspaces: field("workspaces"),
    setActiveWorkspaceId: field("activeWorkspaceId"),

    addWorkspace: (workspace) =>
      set((s) => ({
        workspaces: [...s.workspaces, workspace],
        activeWorkspaceId: s.activeWorkspaceId ?? workspace.id,
      })),

    renameWorkspace: (id, name) => mapWorkspace(id, (w) => ({ ...w, name })),

    deleteWorkspace: (id) =>
      set((s) => {
        if (s.workspaces.length <= 1) return s;
        const workspaces = s.workspaces.filter((w) => w.id !== id);
        const activeWorkspaceId = s.activeWorkspaceId === id ? (workspaces[0]?.id ?? null) : s.activeWorkspaceId;
        return { workspaces, activeWorkspaceId };
      }),

    addProjectToWorkspace: (id, path) =>
      mapWorkspace(id, (w) => (w.projectPaths.includes(path) ? w : { ...w, projectPaths: [...w.projectPaths, path] })),

    removeProjectFromWorkspace: (id, path) =>
      mapWorkspace(id, (w) => ({ ...w, projectPaths: w.projectPaths.filter((p) => p !== path) })),

    reorderProjectsInWorkspace: (id, paths) => mapWorkspace(id, (w) => ({ ...w, projectPaths: [...paths] })),

    setOpenProjectPaths: (paths) => set({ openProjectPaths: [...paths] }),

    addOpenProjectPath: (path) =>
      set((s) => (s.openProjectPaths.includes(path) ? s : { openProjectPaths: [...s.openProjectPaths, path] })),

    removeOpenProjectPath: (path) => set((s) => ({ openProjectPaths: s.openProjectPaths.filter((p) => p !== path) })),

    setTheme: chooseTheme,
    toggleTheme: () => chooseTheme(nextTheme(useUIStore.getState().theme)),
  };
});

function currentData(): SettingsData {
  const state = useSettingsStore.getState();
  const data = {} as Record<string, unknown>;
  for (const key of SETTINGS_KEYS) data[key] = state[key];
  return data as unknown as SettingsData;
}

function currentDocument(extra?: Record<string, unknown>): string {
  return buildSettingsDocument(currentData(), useUIStore.getState().theme, useI18n.getState().locale, extra);
}

let pendingSave: ReturnType<typeof setTimeout> | undefined;

// The one subscriber: the write carries the state at the moment its timer fires.
useSettingsStore.subscribe(() => {
  if (pendingSave !== undefined) clearTimeout(pendingSave);
  pendingSave = setTimeout(() => {
    pendingSave = undefined;
    void trackSave(SETTINGS_TARGET, settingsFile.save(currentDocument()));
  }, SAVE_DEBOUNCE_MS);
});

// A page that goes away (a reload, the window closing) writes what is still due at once: the
// bridge's message leaves before the page does, and the core writes it whether or not an answer
// still finds the page.
window.addEventListener("pagehide", () => {
  if (pendingSave === undefined) return;
  clearTimeout(pendingSave);
  pendingSave = undefined;
  void trackSave(SETTINGS_TARGET, settingsFile.save(currentDocument()));
});

/** Writes the document now, with `extra`'s keys over it; a pending debounced write stays due. */
export async function persistExtraSettings(extra: Record<string, unknown>): Promise<void> {
  await trackSave(SETTINGS_TARGET, settingsFile.save(currentDocument(extra)));
}

// A change of locale is written at once.
useI18n.subscribe((state, previous) => {
  if (state.locale !== previous.locale) void persistExtraSettings({ locale: state.locale });
});

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** Reads the saved document into the stores. No file (a first start) leaves every default. */
export async function loadPersistedSettings(): Promise<void> {
  let file: unknown;
  try {
    file = JSON.parse(await settingsFile.load());
  } catch {
    return;
  }
  if (!isObject(file)) return;

  const taken: Partial<Record<keyof SettingsData, unknown>> = {};
  for (const [key, value] of Object.entries(file)) {
    if (!isSettingsKey(key)) continue;
    const checked = SETTINGS_CHECKS[key](value);
    if (checked !== undefined) taken[key] = checked;
  }
  if (Array.isArray(taken.agentTools)) taken.agentTools = mergeAgentTools(taken.agentTools);

  const workspaces = (taken.workspaces ?? useSettingsStore.getState().workspaces) as WorkspaceRecord[];
  const openPaths = taken.openProjectPaths as string[] | undefined;
  if (workspaces.length === 0 && openPaths && openPaths.length > 0) {
    taken.workspaces = [{ id: "default", name: "Default", projectPaths: [...openPaths] }];
    taken.activeWorkspaceId = "default";
  }
  // Always a new state object, even with nothing taken: the debounced write then carries the
  // loaded values together with the loaded theme and locale.
  useSettingsStore.setState(taken as Partial<SettingsData>);

  if (isThemeChoice(file.theme)) {
    chooseAppliedTheme(file.theme);
  }
  if (typeof file.locale === "string" && file.locale !== "") {
    useI18n.getState().setLocale(file.locale);
  }
}
