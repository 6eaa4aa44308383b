// The appearance tab: theme, language, interface scale and tab bar; then the terminal's font,
// weights, size and spacing, with a live preview of the terminal font.

import { MonitorIcon, MoonIcon, SunIcon } from "../components/icons";
import { LOCALES, localeNames, useI18n, useTranslation } from "../i18n";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import type { ThemeChoice } from "../theme/themeChoice";
import { ChoiceButtons, SettingsRow, SettingsSection, Switch, type Choice } from "./controls";
import { TerminalPreview } from "./TerminalPreview";
import { PREVIEW_FONT_FAMILIES, SYSTEM_DEFAULT_FONT } from "./terminalFonts";

const SIZES = [10, 11, 12, 13, 14, 15, 16, 17, 18];
const WEIGHTS = [100, 200, 300, 400, 500, 600, 700, 800, 900];
const LINE_HEIGHTS = [1, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8];
const LETTER_SPACINGS = [0, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 1.1, 1.2, 1.3];

/** "A" buttons, each drawn at the size it selects. */
const sizeChoices: Choice<number>[] = SIZES.map((px) => ({
  value: px,
  title: `${px}px`,
  caption: <span style={{ fontSize: `${px}px` }}>A</span>,
}));

const plainChoices = (values: number[]): Choice<number>[] => values.map((value) => ({ value, caption: String(value) }));

export function AppearanceSettings() {
  const t = useTranslation();
  const theme = useUIStore((ui) => ui.theme);
  const setTheme = useSettingsStore((s) => s.setTheme);
  const locale = useI18n((i18n) => i18n.locale);
  const setLocale = useI18n((i18n) => i18n.setLocale);
  const settings = useSettingsStore();

  const themes: Choice<ThemeChoice>[] = [
    {
      value: "light",
      caption: (
        <>
          <SunIcon size={14} /> {t("appearance.light")}
        </>
      ),
    },
    {
      value: "dark",
      caption: (
        <>
          <MoonIcon size={14} /> {t("appearance.dark")}
        </>
      ),
    },
    {
      value: "system",
      caption: (
        <>
          <MonitorIcon size={14} /> {t("appearance.system")}
        </>
      ),
    },
  ];
  const locales: Choice<string>[] = LOCALES.map((l) => ({ value: l, caption: localeNames[l] }));
  const fonts: Choice<string>[] = PREVIEW_FONT_FAMILIES.map(([name]) => ({
    value: name,
    caption: name === SYSTEM_DEFAULT_FONT ? t("appearance.systemDefault") : name,
  }));

  /** A row whose label key also names its description ("…Desc") and its button group. */
  function choiceRow<T>(
    key: string,
    choices: readonly Choice<T>[],
    selected: T,
    onSelect: (value: T) => void,
    variant: "segmented" | "values" = "values",
  ) {
    const label = t(`appearance.${key}`);
    return (
      <SettingsRow label={label} description={t(`appearance.${key}Desc`)}>
        <ChoiceButtons label={label} variant={variant} choices={choices} selected={selected} onSelect={onSelect} />
      </SettingsRow>
    );
  }

  return (
    <>
      <SettingsSection heading={t("appearance.application")}>
        {choiceRow("theme", themes, theme, setTheme, "segmented")}
        {choiceRow("language", locales, locale, setLocale, "segmented")}
        {choiceRow("interfaceScale", sizeChoices, settings.interfaceFontSize, settings.setInterfaceFontSize)}
        <SettingsRow label={t("sidebarSettings.showTabBar")} description={t("sidebarSettings.showTabBarDesc")}>
          <Switch
            label={t("sidebarSettings.showTabBar")}
            checked={settings.showTabBar}
            onChange={settings.setShowTabBar}
          />
        </SettingsRow>
      </SettingsSection>

      <SettingsSection heading={t("appearance.terminal")}>
        {choiceRow("fontFamily", fonts, settings.terminalFont, settings.setTerminalFont, "segmented")}
        {choiceRow("fontWeight", plainChoices(WEIGHTS), settings.fontWeight, settings.setFontWeight)}
        {choiceRow("boldFontWeight", plainChoices(WEIGHTS), settings.boldFontWeight, settings.setBoldFontWeight)}
        {choiceRow("fontSize", sizeChoices, settings.terminalFontSize, settings.setTerminalFontSize)}
        {choiceRow("lineHeight", plainChoices(LINE_HEIGHTS), settings.lineHeight, settings.setLineHeight)}
        {choiceRow("letterSpacing", plainChoices(LETTER_SPACINGS), settings.letterSpacing, settings.setLetterSpacing)}
      </SettingsSection>

      <SettingsSection heading={t("appearance.preview")}>
        <TerminalPreview />
      </SettingsSection>
    </>
  );
}
