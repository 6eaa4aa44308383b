// Choosing and applying the colour variant. The choice "system" is resolved only at the moment a
// theme is applied; a later change of the system preference is picked up at the next application.
// The window is given the choice itself, so "system" hands it back to the desktop's preference.

import { nativeWindow } from "../core";
import type { ThemeChoice } from "./themeChoice";

export type ResolvedTheme = "dark" | "light";

function systemPrefersLight(): boolean {
  try {
    return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: light)").matches;
  } catch {
    return false;
  }
}

export function getResolvedTheme(choice: ThemeChoice): ResolvedTheme {
  if (choice === "system") return systemPrefersLight() ? "light" : "dark";
  return choice;
}

/** Marks the root element with the variant the choice resolves to now, and returns it. */
export function showTheme(choice: ThemeChoice): ResolvedTheme {
  const resolved = getResolvedTheme(choice);
  const root = document.documentElement;
  if (resolved === "light") root.setAttribute("data-theme", "light");
  else root.removeAttribute("data-theme");
  return resolved;
}

export interface AppliedTheme {
  resolved: ResolvedTheme;
  /**
   * Settles once the window has taken the choice (failures count as taken). Handing the window
   * back to the desktop changes what the webview reports as its preference, so "system" is
   * resolved once more then.
   */
  windowSet: Promise<void>;
}

export function applyTheme(choice: ThemeChoice): AppliedTheme {
  return { resolved: showTheme(choice), windowSet: nativeWindow.setTheme(choice) };
}
