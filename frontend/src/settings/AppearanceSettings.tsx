// The appearance tab: theme, language, interface scale and tab bar; then the terminal's font,
// weights, size and spacing, with a live preview of the terminal font.

import { MonitorIcon, MoonIcon, SunIcon } from "../components/icons";
import { LOCALES, localeNames, useI18n, useTranslation } from "../i18n";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import type { ThemeChoice } from "../theme/theme";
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

const plainChoices = (values: number[]): Choice<number>[] =>
  values.map((value) => ({ value, caption: String(value) }));

export function AppearanceSettings() {
  const t = useTranslation();
  const theme = useUIStore((s) => s.theme);
  const setTheme = useUIStore((s) => s.setTheme);
  const locale = useI18n((s) => s.locale);
  const setLocale = useI18n((s) => s.setLocale);
  const s = useSettingsStore();

  const themes: Choice<ThemeChoice>[] = [
    { value: "light", caption: <><SunIcon size={14} /> {t("appearance.light")}</> },
    { value: "dark", caption: <><MoonIcon size={14} /> {t("appearance.dark")}</> },
    { value: "system", caption: <><MonitorIcon size={14} /> {t("appearance.system")}</> },
  ];
  const locales: Choice<string>[] = LOCALES.map((l) => ({ value: l, caption: localeNames[l] }));
  const fonts: Choice<string>[] = PREVIEW_FONT_FAMILIES.map(([name]) => ({
    value: name,
    caption: name === SYSTEM_DEFAULT_FONT ? t("appearance.systemDefault") : name,
  }));

  return (
    <>
      <SettingsSection heading={t("appearance.application")}>
        <SettingsRow label={t("appearance.theme")} description={t("appearance.themeDesc")}>
          <ChoiceButtons variant="segmented" label={t("appearance.theme")} choices={themes} selected={theme} onSelect={setTheme} />
        </SettingsRow>
        <SettingsRow label={t("appearance.language")} description={t("appearance.languageDesc")}>
          <ChoiceButtons variant="segmented" label={t("appearance.language")} choices={locales} selected={locale} onSelect={setLocale} />
        </SettingsRow>
        <SettingsRow label={t("appearance.interfaceScale")} description={t("appearance.interfaceScaleDesc")}>
          <ChoiceButtons label={t("appearance.interfaceScale")} choices={sizeChoices} selected={s.interfaceFontSize} onSelect={s.setInterfaceFontSize} />
        </SettingsRow>
        <SettingsRow label={t("sidebarSettings.showTabBar")} description={t("sidebarSettings.showTabBarDesc")}>
          <Switch label={t("sidebarSettings.showTabBar")} checked={s.showTabBar} onChange={s.setShowTabBar} />
        </SettingsRow>
      </SettingsSection>

      <SettingsSection heading={t("appearance.terminal")}>
        <SettingsRow label={t("appearance.fontFamily")} description={t("appearance.fontFamilyDesc")}>
          <ChoiceButtons variant="segmented" label={t("appearance.fontFamily")} choices={fonts} selected={s.terminalFont} onSelect={s.setTerminalFont} />
        </SettingsRow>
        <SettingsRow label={t("appearance.fontWeight")} description={t("appearance.fontWeightDesc")}>
          <ChoiceButtons label={t("appearance.fontWeight")} choices={plainChoices(WEIGHTS)} selected={s.fontWeight} onSelect={s.setFontWeight} />
        </SettingsRow>
        <SettingsRow label={t("appearance.boldFontWeight")} description={t("appearance.boldFontWeightDesc")}>
          <ChoiceButtons label={t("appearance.boldFontWeight")} choices={plainChoices(WEIGHTS)} selected={s.boldFontWeight} onSelect={s.setBoldFontWeight} />
        </SettingsRow>
        <SettingsRow label={t("appearance.fontSize")} description={t("appearance.fontSizeDesc")}>
          <ChoiceButtons label={t("appearance.fontSize")} choices={sizeChoices} selected={s.terminalFontSize} onSelect={s.setTerminalFontSize} />
        </SettingsRow>
        <SettingsRow label={t("appearance.lineHeight")} description={t("appearance.lineHeightDesc")}>
          <ChoiceButtons label={t("appearance.lineHeight")} choices={plainChoices(LINE_HEIGHTS)} selected={s.lineHeight} onSelect={s.setLineHeight} />
        </SettingsRow>
        <SettingsRow label={t("appearance.letterSpacing")} description={t("appearance.letterSpacingDesc")}>
          <ChoiceButtons label={t("appearance.letterSpacing")} choices={plainChoices(LETTER_SPACINGS)} selected={s.letterSpacing} onSelect={s.setLetterSpacing} />
        </SettingsRow>
      </SettingsSection>

      <SettingsSection heading={t("appearance.preview")}>
        <TerminalPreview />
      </SettingsSection>
    </>
  );
}
