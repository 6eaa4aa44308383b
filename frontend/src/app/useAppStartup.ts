// The App's start and the effects that follow the stores. React's strict mode runs every effect
// twice on mounting; the one-time start is guarded by a ref that survives that, and everything
// else is undone by its cleanup, so nothing is registered or started twice.

import { useEffect, useRef } from "react";
import { nativeWindow } from "../core";
import { useBeeStore } from "../stores/beeStore";
import { startMetricsListener } from "../stores/metricsStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { startTokenListener } from "../stores/tokenStore";
import { useUIStore } from "../stores/uiStore";
import { setupNotifications } from "../notifications";
import { openSavedProjects } from "./startup";
import { checkForUpdates, UPDATE_CHECK_DELAY_MS } from "./updates";
import { windowTitleFor } from "./windowTitle";

export function useAppStartup(): void {
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    startMetricsListener();
    startTokenListener();
    void openSavedProjects();
  }, []);

  useEffect(() => setupNotifications(), []);

  useEffect(() => {
    const timer = setTimeout(() => void checkForUpdates(), UPDATE_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  // The application's menus are its own; the page's menu never shows.
  useEffect(() => {
    const cancel = (e: Event) => e.preventDefault();
    document.addEventListener("contextmenu", cancel);
    return () => document.removeEventListener("contextmenu", cancel);
  }, []);
}

export function useWindowTitle(): string {
  // The shown bee alone: the whole page renders again with this hook's changes.
  const activeBee = useBeeStore((s) => (s.activeBeeId === null ? undefined : s.bees.get(s.activeBeeId)));
  const showProjectSettings = useBeeStore((s) => s.showProjectSettings);
  const projects = useProjectStore((s) => s.projects);
  const activeProjectId = useProjectStore((s) => s.activeProjectId);
  const title = windowTitleFor({
    showProjectSettings,
    activeProject: activeProjectId === null ? null : (projects.get(activeProjectId) ?? null),
    activeBee,
  });
  useEffect(() => nativeWindow.setTitle(title), [title]);
  return title;
}

export function useWindowLook(): void {
  const theme = useUIStore((s) => s.theme);
  const fontSize = useSettingsStore((s) => s.interfaceFontSize);
  useEffect(() => void nativeWindow.setTheme(theme), [theme]);
  useEffect(() => {
    document.documentElement.style.fontSize = `${fontSize}px`;
  }, [fontSize]);
}
