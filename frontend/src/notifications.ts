// Every desktop notification the page shows: crashes, finished agents, terminal bells and the
// hook route's notices, with the permission they share. The permission stays "not granted" until
// start-up settles it, once per page, so nothing shows before then.

import { desktopNotifications, listen, type HookNotice } from "./core";
import { translate } from "./i18n";
import { useSettingsStore } from "./stores/settingsStore";

let permissionGranted = false;

export function setNotificationPermission(granted: boolean): void {
  permissionGranted = granted;
}

export function canNotify(): boolean {
  const { notifyOnlyWhenHidden } = useSettingsStore.getState();
  return permissionGranted && !(notifyOnlyWhenHidden && document.hasFocus());
}

function show(title: string, body: string): void {
  desktopNotifications.send(title, body).catch(() => {});
}

export function notifyBell(name: string, project: string): void {
  if (!useSettingsStore.getState().notifyOnBell || !canNotify()) return;
  show(translate("notifications.bellTitle", { name }), translate("notifications.bellBody", { project, workspace: "" }));
}

/** Reads, asks for and requests the permission; any failure counts as not granted. */
export async function settlePermission(): Promise<boolean> {
  try {
    const page = desktopNotifications.pagePermission();
    let granted = page === "granted";
    if (!granted && page === "default") granted = await desktopNotifications.isPermissionGranted();
    if (!granted) granted = (await desktopNotifications.requestPermission()) === "granted";
    return granted;
  } catch {
    return false;
  }
}

// Page-wide: a remount (strict mode mounts twice) must not ask the desktop a second time.
let settled: Promise<void> | null = null;

function settleOnce(): Promise<void> {
  settled ??= settlePermission().then(setNotificationPermission);
  return settled;
}

export function showHookNotice(notice: HookNotice): void {
  if (!useSettingsStore.getState().notifyOnHook || !canNotify()) return;
  show(typeof notice?.title === "string" ? notice.title : "", typeof notice?.body === "string" ? notice.body : "");
}

/**
 * Settles the permission, then listens to the hook route's notices. The returned function removes
 * the listener, also when called before it was registered, so a remount never leaves two.
 */
export function setupNotifications(): () => void {
  let disposed = false;
  let remove: (() => void) | undefined;
  void settleOnce().then(async () => {
    if (disposed) return;
    try {
      const unlisten = await listen("hook:notify", (e) => {
        if (!disposed) showHookNotice(e.payload);
      });
      if (disposed) unlisten();
      else remove = unlisten;
    } catch {
      // Outside the desktop window there is nobody to hear from.
    }
  });
  return () => {
    disposed = true;
    remove?.();
  };
}

export function notifyCrash(name: string, code: number, project: string): void {
  if (!useSettingsStore.getState().notifyOnCrash || !canNotify()) return;
  show(
    translate("notifications.crashTitle", { name }),
    translate("notifications.crashBody", { code, project, workspace: "" }),
  );
}

export function notifyAgentComplete(name: string, project: string): void {
  if (!useSettingsStore.getState().notifyOnAgentComplete || !canNotify()) return;
  show(
    translate("notifications.agentCompleteTitle", { name }),
    translate("notifications.agentCompleteBody", { project, workspace: "" }),
  );
}
