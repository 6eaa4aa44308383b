// The sidebar footer's theme switch: dark → light → system → dark.

import "./ThemeToggle.css";
import { nextTheme, type ThemeChoice } from "../theme/themeChoice";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { MonitorIcon, MoonIcon, SunIcon } from "./icons";

const ICONS: Record<ThemeChoice, typeof SunIcon> = {
  dark: SunIcon,
  light: MoonIcon,
  system: MonitorIcon,
};

export function ThemeToggle() {
  const theme = useUIStore((s) => s.theme);
  const toggleTheme = useSettingsStore((s) => s.toggleTheme);
  const Icon = ICONS[theme] ?? MonitorIcon;
  const tooltip = `Theme: ${theme} → ${nextTheme(theme)}`;
  return (
    <button type="button" className="quab-theme-toggle" title={tooltip} aria-label={tooltip} onClick={toggleTheme}>
      <Icon size={14} />
    </button>
  );
}
