// The settings document: its keys in written order, their defaults, and the check each stored
// value must pass on load. A value that fails its check keeps the default, so a hand-edited or
// foreign file can never put a wrong type in front of a component.

import defaultAgentToolRows from "./defaultAgentTools.json";

export interface WorkspaceRecord {
  id: string;
  name: string;
  /** quab.yml paths, in display order. */
  projectPaths: string[];
}

export interface AgentTool {
  name: string;
  command: string;
  /** Appended after one blank when not empty. */
  defaultArgs: string;
  enabled: boolean;
  /** Agent kind in lower case. */
  detectedType: string;
}

export type TokenDisplayMode = "always" | "cost" | "never";
/** "always", "never" or a number as text (percent for CPU, MiB for memory). */
export type Threshold = string;

export interface SettingsData {
  workspaces: WorkspaceRecord[];
  activeWorkspaceId: string | null;
  agentTools: AgentTool[];
  tokenTrackingEnabled: boolean;
  tokenDisplayMode: TokenDisplayMode;
  queenMcpPort: number;
  openProjectPaths: string[];
  interfaceFontSize: number;
  focusOnClick: boolean;
  terminalFont: string;
  fontWeight: number;
  boldFontWeight: number;
  terminalFontSize: number;
  lineHeight: number;
  letterSpacing: number;
  notifyOnCrash: boolean;
  notifyOnAgentComplete: boolean;
  notifyOnBell: boolean;
  notifyOnHook: boolean;
  notifyOnlyWhenHidden: boolean;
  notifySound: boolean;
  showFilter: boolean;
  hideEmptySections: boolean;
  projectCpuThreshold: Threshold;
  projectMemThreshold: Threshold;
  showOpenInEditor: boolean;
  showOpenInTerminal: boolean;
  showRevealInFinder: boolean;
  processCpuThreshold: Threshold;
  processMemThreshold: Threshold;
  showSettingsFooter: boolean;
  showTabBar: boolean;
}

export type SettingsKey = keyof SettingsData;

/** Fresh copies of the default rows, which the core also uses while no settings file exists. */
export function defaultAgentTools(): AgentTool[] {
  return (defaultAgentToolRows as AgentTool[]).map((row) => ({ ...row }));
}

/** Fresh defaults, in the order the document is written. */
export function defaultSettings(): SettingsData {
  return {
    workspaces: [],
    activeWorkspaceId: null,
    agentTools: defaultAgentTools(),
    tokenTrackingEnabled: true,
    tokenDisplayMode: "always",
    queenMcpPort: 0,
    openProjectPaths: [],
    interfaceFontSize: 15,
    focusOnClick: true,
    terminalFont: "System default",
    fontWeight: 400,
    boldFontWeight: 600,
    terminalFontSize: 13,
    lineHeight: 1,
    letterSpacing: 0,
    notifyOnCrash: true,
    notifyOnAgentComplete: true,
    notifyOnBell: false,
    notifyOnHook: true,
    notifyOnlyWhenHidden: true,
    notifySound: false,
    showFilter: true,
    hideEmptySections: false,
    projectCpuThreshold: "always",
    projectMemThreshold: "always",
    showOpenInEditor: true,
    showOpenInTerminal: true,
    showRevealInFinder: false,
    processCpuThreshold: "always",
    processMemThreshold: "always",
    showSettingsFooter: true,
    showTabBar: true,
  };
}

export const SETTINGS_KEYS = Object.keys(defaultSettings()) as SettingsKey[];

export function isSettingsKey(key: string): key is SettingsKey {
  return (SETTINGS_KEYS as string[]).includes(key);
}

/** Returns the value to take, or undefined to keep the default. */
type Check<T> = (value: unknown) => T | undefined;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

const flag: Check<boolean> = (v) => (typeof v === "boolean" ? v : undefined);
const text: Check<string> = (v) => (typeof v === "string" ? v : undefined);
const positive: Check<number> = (v) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : undefined);
const finite: Check<number> = (v) => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

const textList: Check<string[]> = (v) =>
  Array.isArray(v) ? v.filter((p): p is string => typeof p === "string") : undefined;

const threshold: Check<Threshold> = (v) =>
  typeof v === "string" && (v === "always" || v === "never" || (v.trim() !== "" && Number.isFinite(Number(v))))
    ? v
    : undefined;

const workspace = (v: unknown): WorkspaceRecord | undefined =>
  isObject(v) && typeof v.id === "string" && typeof v.name === "string"
    ? { id: v.id, name: v.name, projectPaths: textList(v.projectPaths) ?? [] }
    : undefined;

const agentTool = (v: unknown): AgentTool | undefined =>
  isObject(v) && typeof v.name === "string" && typeof v.command === "string"
    ? {
        name: v.name,
        command: v.command,
        defaultArgs: typeof v.defaultArgs === "string" ? v.defaultArgs : "",
        enabled: typeof v.enabled === "boolean" ? v.enabled : true,
        detectedType: typeof v.detectedType === "string" ? v.detectedType : "",
      }
    : undefined;

/** A list keeps its well-formed entries; a malformed entry is dropped on its own. */
function listOf<T>(entry: (v: unknown) => T | undefined): Check<T[]> {
  return (v) => (Array.isArray(v) ? v.map(entry).filter((e): e is T => e !== undefined) : undefined);
}

export const SETTINGS_CHECKS: { [K in SettingsKey]: Check<SettingsData[K]> } = {
  workspaces: listOf(workspace),
  activeWorkspaceId: (v) => (v === null || typeof v === "string" ? v : undefined),
  agentTools: listOf(agentTool),
  tokenTrackingEnabled: flag,
  tokenDisplayMode: (v) => (v === "always" || v === "cost" || v === "never" ? v : undefined),
  queenMcpPort: (v) => (typeof v === "number" && Number.isInteger(v) && v >= 0 && v <= 65535 ? v : undefined),
  openProjectPaths: textList,
  interfaceFontSize: positive,
  focusOnClick: flag,
  terminalFont: text,
  fontWeight: positive,
  boldFontWeight: positive,
  terminalFontSize: positive,
  lineHeight: positive,
  letterSpacing: finite,
  notifyOnCrash: flag,
  notifyOnAgentComplete: flag,
  notifyOnBell: flag,
  notifyOnHook: flag,
  notifyOnlyWhenHidden: flag,
  notifySound: flag,
  showFilter: flag,
  hideEmptySections: flag,
  projectCpuThreshold: threshold,
  projectMemThreshold: threshold,
  showOpenInEditor: flag,
  showOpenInTerminal: flag,
  showRevealInFinder: flag,
  processCpuThreshold: threshold,
  processMemThreshold: threshold,
  showSettingsFooter: flag,
  showTabBar: flag,
};

/** Appends, in default order, every default tool whose name the stored list lacks. */
export function mergeAgentTools(stored: AgentTool[]): AgentTool[] {
  const names = new Set(stored.map((t) => t.name));
  return [...stored, ...defaultAgentTools().filter((t) => !names.has(t.name))];
}

/** The document text: data fields in table order, then theme and locale, then any extra keys. */
export function buildSettingsDocument(
  data: SettingsData,
  theme: string,
  locale: string,
  extra?: Record<string, unknown>,
): string {
  const doc: Record<string, unknown> = {};
  for (const key of SETTINGS_KEYS) doc[key] = data[key];
  doc.theme = theme;
  doc.locale = locale;
  if (extra) Object.assign(doc, extra);
  return JSON.stringify(doc, null, 2);
}
