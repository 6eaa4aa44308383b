// The sidebar tab: filter, empty sections, the figures and actions of project and process
// headers, token display and the settings footer. A threshold is stored as text: "always",
// "never" or the number the sidebar compares the figure with.

import { useTranslation, type Translate } from "../i18n";
import { useSettingsStore, type Threshold, type TokenDisplayMode } from "../stores/settingsStore";
import { ChoiceButtons, SettingsRow, SettingsSection, Switch, type Choice } from "./controls";

/** Captions of the numeric values; "always" and "never" are added around them. */
const PROJECT_CPU = [
  ["25%", "25"],
  ["50%", "50"],
  ["100%", "100"],
  ["200%", "200"],
] as const;
const PROJECT_MEM = [
  ["500MB", "500"],
  ["1GB", "1000"],
  ["2GB", "2000"],
  ["8GB", "8000"],
] as const;
const PROCESS_CPU = [
  ["10%", "10"],
  ["30%", "30"],
  ["60%", "60"],
  ["90%", "90"],
] as const;
const PROCESS_MEM = [
  ["100MB", "100"],
  ["500MB", "500"],
  ["1GB", "1000"],
  ["2GB", "2000"],
] as const;

function thresholdChoices(
  t: Translate,
  numbers: readonly (readonly [caption: string, value: string])[],
): Choice<Threshold>[] {
  return [
    { value: "always", caption: t("sidebarSettings.always") },
    ...numbers.map(([caption, value]) => ({ value, caption })),
    { value: "never", caption: t("sidebarSettings.never") },
  ];
}

export function SidebarSettings() {
  const t = useTranslation();
  const settings = useSettingsStore();

  const toggle = (key: string, checked: boolean, onChange: (v: boolean) => void) => (
    <SettingsRow label={t(`sidebarSettings.${key}`)} description={t(`sidebarSettings.${key}Desc`)}>
      <Switch label={t(`sidebarSettings.${key}`)} checked={checked} onChange={onChange} />
    </SettingsRow>
  );
  const threshold = (
    key: string,
    descKey: string,
    numbers: readonly (readonly [string, string])[],
    selected: Threshold,
    onSelect: (v: Threshold) => void,
  ) => (
    <SettingsRow label={t(`sidebarSettings.${key}`)} description={t(`sidebarSettings.${descKey}`)}>
      <ChoiceButtons
        label={t(`sidebarSettings.${key}`)}
        choices={thresholdChoices(t, numbers)}
        selected={selected}
        onSelect={onSelect}
      />
    </SettingsRow>
  );
  const tokenModes: Choice<TokenDisplayMode>[] = [
    { value: "always", caption: t("sidebarSettings.tokenAll") },
    { value: "cost", caption: t("sidebarSettings.tokenCost") },
    { value: "never", caption: t("sidebarSettings.never") },
  ];

  return (
    <>
      <SettingsSection heading={t("sidebarSettings.filter")}>
        {toggle("showFilter", settings.showFilter, settings.setShowFilter)}
      </SettingsSection>
      <SettingsSection heading={t("sidebarSettings.sections")}>
        {toggle("hideEmpty", settings.hideEmptySections, settings.setHideEmptySections)}
      </SettingsSection>
      <SettingsSection heading={t("sidebarSettings.projectHeaders")}>
        {threshold(
          "projectCpu",
          "showWhenCpu",
          PROJECT_CPU,
          settings.projectCpuThreshold,
          settings.setProjectCpuThreshold,
        )}
        {threshold(
          "projectMem",
          "showWhenMem",
          PROJECT_MEM,
          settings.projectMemThreshold,
          settings.setProjectMemThreshold,
        )}
        {toggle("openInEditor", settings.showOpenInEditor, settings.setShowOpenInEditor)}
        {toggle("openInTerminal", settings.showOpenInTerminal, settings.setShowOpenInTerminal)}
        {toggle("revealInFinder", settings.showRevealInFinder, settings.setShowRevealInFinder)}
      </SettingsSection>
      <SettingsSection heading={t("sidebarSettings.processHeaders")}>
        {threshold(
          "processCpu",
          "showWhenCpu",
          PROCESS_CPU,
          settings.processCpuThreshold,
          settings.setProcessCpuThreshold,
        )}
        {threshold(
          "processMem",
          "showWhenMem",
          PROCESS_MEM,
          settings.processMemThreshold,
          settings.setProcessMemThreshold,
        )}
        <SettingsRow label={t("sidebarSettings.tokenDisplay")} description={t("sidebarSettings.tokenDisplayDesc")}>
          <ChoiceButtons
            label={t("sidebarSettings.tokenDisplay")}
            choices={tokenModes}
            selected={settings.tokenDisplayMode}
            onSelect={settings.setTokenDisplayMode}
          />
        </SettingsRow>
      </SettingsSection>
      <SettingsSection heading={t("sidebarSettings.footer")}>
        {toggle("showSettingsFooter", settings.showSettingsFooter, settings.setShowSettingsFooter)}
      </SettingsSection>
    </>
  );
}
