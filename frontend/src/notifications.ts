// Desktop notifications the terminal pane raises. The permission stays "not granted" until the
// app's start-up settles it, so nothing shows before then.

import { translate } from "./i18n";
import { desktopNotifications } from "./core";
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
  show(
    translate("notifications.bellTitle", { name }),
    translate("notifications.bellBody", { project, workspace: "" }),
  );
}
