// The desktop services the page uses through the core's plugins: the window's title, theme and
// dragging, pickers and questions, notifications, opening links, the updater and relaunching.
// Argument keys are held to the plugin table (commandTable.ts) by the compiler.

import type { ThemeChoice } from "../theme/themeChoice";
import { invoke } from "./bridge";
import type { PluginCallName, TableKeys } from "./commandTable";

export type MessageKind = "info" | "warning" | "error";

export interface FileFilter {
  name: string;
  extensions: string[];
}

interface MessageArgs {
  message: string;
  title: string;
  kind: MessageKind;
  buttons: "Ok" | "YesNo";
  yesButtonLabel?: string;
  noButtonLabel?: string;
}

interface PickerArgs {
  title: string;
  directory: boolean;
  multiple: boolean;
  defaultPath?: string;
  filters?: FileFilter[];
}

/** What a check finds, as the updater's reply carries it. */
interface UpdateReply {
  rid: number;
  version: string;
  currentVersion: string;
  /** Whether the release has a package for this platform. */
  available: boolean;
}

type NoArgs = Record<never, never>;

interface Signatures {
  "plugin:dialog|message": [MessageArgs, boolean];
  "plugin:dialog|open": [PickerArgs, string | string[] | null];
  "plugin:notification|is_permission_granted": [NoArgs, boolean];
  "plugin:notification|notify": [{ title: string; body: string }, null];
  "plugin:notification|request_permission": [NoArgs, string];
  "plugin:process|restart": [NoArgs, null];
  "plugin:shell|open": [{ path: string }, null];
  "plugin:updater|check": [NoArgs, Partial<UpdateReply> | null];
  "plugin:updater|download_and_install": [{ rid: number }, null];
  "plugin:window|internal_toggle_maximize": [NoArgs, null];
  "plugin:window|set_theme": [{ theme: ThemeChoice }, null];
  "plugin:window|set_title": [{ title: string }, null];
  "plugin:window|start_dragging": [NoArgs, null];
}

type Called = keyof Signatures;
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
type Holds<T extends true> = T;
type OutOfStep = {
  [N in Called]: N extends PluginCallName ? (Same<keyof Signatures[N][0], TableKeys<N>> extends true ? never : N) : N;
}[Called];
/** Fails to compile, naming the call, when it is not in the table or its keys differ from it. */
export type PluginSignaturesFollowTheTable = Holds<[OutOfStep] extends [never] ? true : OutOfStep>;

// Async, so that a page without the bridge rejects instead of throwing at the caller.
async function call<N extends Called>(command: N, args: Signatures[N][0]): Promise<Signatures[N][1]> {
  return invoke<Signatures[N][1]>(command, args);
}

// Window calls fail outside the desktop window; nothing on the page depends on them.
async function ignoringFailure(pending: Promise<unknown>): Promise<void> {
  try {
    await pending;
  } catch {
    // nothing to do
  }
}

export const nativeWindow = {
  setTitle: (title: string) => void ignoringFailure(call("plugin:window|set_title", { title })),
  /** "system" lets the window follow the desktop's preference again. */
  setTheme: (theme: ThemeChoice) => ignoringFailure(call("plugin:window|set_theme", { theme })),
  startDragging: () => void ignoringFailure(call("plugin:window|start_dragging", {})),
  toggleMaximize: () => void ignoringFailure(call("plugin:window|internal_toggle_maximize", {})),
};

const firstPath = (chosen: string | string[] | null) => {
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return typeof chosen === "string" && chosen !== "" ? chosen : null;
};

export interface FileQuestion {
  title: string;
  /** The folder the picker starts in. */
  defaultPath: string;
  filters: FileFilter[];
}

export interface Question {
  title: string;
  message: string;
  kind: MessageKind;
  yesLabel: string;
  noLabel: string;
}

export const dialogs = {
  /** The chosen folder, or null when the picker was dismissed. It opens in `defaultPath` when given. */
  pickFolder: async (title: string, defaultPath?: string) =>
    firstPath(
      await call("plugin:dialog|open", {
        title,
        directory: true,
        multiple: false,
        ...(defaultPath ? { defaultPath } : {}),
      }),
    ),
  /** The chosen file, or null when the picker was dismissed. */
  pickFile: async (question: FileQuestion) =>
    firstPath(await call("plugin:dialog|open", { ...question, directory: false, multiple: false })),
  showMessage: async (title: string, message: string, kind: MessageKind) => {
    await call("plugin:dialog|message", { title, message, kind, buttons: "Ok" });
  },
  /** True only for an explicit yes; a dismissed box or a failed call counts as no. */
  ask: async (question: Question) => {
    try {
      const answer = await call("plugin:dialog|message", {
        title: question.title,
        message: question.message,
        kind: question.kind,
        buttons: "YesNo",
        yesButtonLabel: question.yesLabel,
        noButtonLabel: question.noLabel,
      });
      return answer === true;
    } catch {
      return false;
    }
  },
};

export type PagePermission = "granted" | "denied" | "default";

export const desktopNotifications = {
  /** The page's notification permission; "default" where the page has no notification interface. */
  pagePermission: (): PagePermission => {
    const api = (globalThis as { Notification?: { permission?: string } }).Notification;
    const value = api?.permission;
    return value === "granted" || value === "denied" ? value : "default";
  },
  isPermissionGranted: () => call("plugin:notification|is_permission_granted", {}),
  requestPermission: () => call("plugin:notification|request_permission", {}),
  send: async (title: string, body: string) => {
    await call("plugin:notification|notify", { title, body });
  },
};

/** Opens a mailto:, tel:, http:// or https:// address with the desktop's handler. */
export function openUrl(url: string): void {
  void ignoringFailure(call("plugin:shell|open", { path: url }));
}

export interface AvailableUpdate {
  /** The core's handle of the found update, passed back to install it. */
  rid: number;
  version: string;
  currentVersion: string;
}

export const updater = {
  /** The available update, or null when the running version is current or none installs here. */
  check: async (): Promise<AvailableUpdate | null> => {
    const found = await call("plugin:updater|check", {});
    if (!found || typeof found.version !== "string" || typeof found.rid !== "number") return null;
    // A release without a package for this platform cannot be installed here: nothing to offer.
    if (found.available === false) return null;
    return {
      rid: found.rid,
      version: found.version,
      currentVersion: typeof found.currentVersion === "string" ? found.currentVersion : "",
    };
  },
  /** Fails for a package whose signature does not verify; the running version stays. */
  downloadAndInstall: async (update: AvailableUpdate) => {
    await call("plugin:updater|download_and_install", { rid: update.rid });
  },
  relaunch: async () => {
    await call("plugin:process|restart", {});
  },
};
