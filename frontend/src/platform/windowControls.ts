// The native window's title, theme and dragging. Every call may fail outside the desktop window;
// callers that do not care use the quiet forms.

import { invokeQuietly } from "../ipcQuiet";
import type { ThemeChoice } from "../theme/theme";

export function setWindowTitle(title: string): void {
  void invokeQuietly("plugin:window|set_title", { title });
}

/** "system" lets the window follow the desktop's preference again. */
export async function setWindowTheme(theme: ThemeChoice): Promise<void> {
  await invokeQuietly("plugin:window|set_theme", { theme });
}

export function startDragging(): void {
  void invokeQuietly("plugin:window|start_dragging");
}

export function toggleMaximize(): void {
  void invokeQuietly("plugin:window|internal_toggle_maximize");
}
