// The desktop's notification permission and display. The page's own permission is read first;
// only an undecided page asks the desktop.

import { invoke } from "../ipc";

export type PagePermission = "granted" | "denied" | "default";

/** The page's notification permission; "default" where the page has no notification interface. */
export function pagePermission(): PagePermission {
  const api = (globalThis as { Notification?: { permission?: string } }).Notification;
  const value = api?.permission;
  return value === "granted" || value === "denied" ? value : "default";
}

export function isPermissionGranted(): Promise<boolean> {
  return invoke<boolean>("plugin:notification|is_permission_granted");
}

export function requestPermission(): Promise<string> {
  return invoke<string>("plugin:notification|request_permission");
}

export function sendNotification(title: string, body: string): Promise<void> {
  return invoke<void>("plugin:notification|notify", { title, body });
}
