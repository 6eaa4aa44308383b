// The terminal's colours while its search bar is open. The search add-on selects the current
// match, so with the everyday selection colour (1.2:1 against the light background) the current
// match is the least visible of all; while searching, the selection takes a strong accent and
// the other matches a quiet tint.

import type { ISearchOptions } from "@xterm/addon-search";
import type { ITheme } from "@xterm/xterm";
import type { ResolvedTheme } from "../theme/theme";
import { DARK_COLORS, LIGHT_COLORS } from "../theme/tokens";
import { terminalPalette } from "./terminalTheme";

/**
 * The current match's background and text. Light: the deep accent (6.6:1 against the
 * background, the background's colour on it 6.6:1); dark: the accent (9.5:1 both ways).
 */
export function currentMatchColors(theme: ResolvedTheme): { background: string; text: string } {
  return theme === "dark"
    ? { background: DARK_COLORS["quab-accent"], text: DARK_COLORS["quab-bg"] }
    : { background: LIGHT_COLORS["quab-accent-hover"], text: LIGHT_COLORS["quab-bg"] };
}

export function searchingPalette(theme: ResolvedTheme): ITheme {
  const current = currentMatchColors(theme);
  return { ...terminalPalette(theme), selectionBackground: current.background, selectionForeground: current.text };
}

export function searchDecorations(theme: ResolvedTheme): ISearchOptions["decorations"] {
  const colors = theme === "dark" ? DARK_COLORS : LIGHT_COLORS;
  const current = currentMatchColors(theme);
  return {
    matchBackground: colors["quab-border-hover"],
    matchOverviewRuler: colors["quab-text-faint"],
    activeMatchBackground: current.background,
    activeMatchColorOverviewRuler: current.background,
  };
}
