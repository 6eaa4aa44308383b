// The native window's title, theme and dragging. Every call may fail outside the desktop window;
// callers that do not care use the quiet forms.

import { invokeQuietly } from "../ipcQuiet";
import type { ResolvedTheme } from "../theme/theme";

export function setWindowTitle(title: string): void {
  void invokeQuietly("plugin:window|set_title", { title });
}

export function setWindowTheme(theme: ResolvedTheme): void {
  void invokeQuietly("plugin:window|set_theme", { theme });
}

export function startDragging(): void {
  void invokeQuietly("plugin:window|start_dragging");
}

export function toggleMaximize(): void {
  void invokeQuietly("plugin:window|internal_toggle_maximize");
}
