// The sidebar tab: filter, empty sections, the figures and actions of project and process
// headers, token display and the settings footer. A threshold is stored as text: "always",
// "never" or the number the sidebar compares the figure with.

import { useTranslation, type Translate } from "../i18n";
import { useSettingsStore, type Threshold, type TokenDisplayMode } from "../stores/settingsStore";
import { ChoiceButtons, SettingsRow, SettingsSection, Switch, type Choice } from "./controls";

/** Captions of the numeric values; "always" and "never" are added around them. */
const PROJECT_CPU = [["25%", "25"], ["50%", "50"], ["100%", "100"], ["200%", "200"]] as const;
const PROJECT_MEM = [["500MB", "500"], ["1GB", "1000"], ["2GB", "2000"], ["8GB", "8000"]] as const;
const PROCESS_CPU = [["10%", "10"], ["30%", "30"], ["60%", "60"], ["90%", "90"]] as const;
const PROCESS_MEM = [["100MB", "100"], ["500MB", "500"], ["1GB", "1000"], ["2GB", "2000"]] as const;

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
  const s = useSettingsStore();

  const toggle = (key: string, checked: boolean, onChange: (v: boolean) => void) => (
    <SettingsRow label={t(`sidebarSettings.${key}`)} description={t(`sidebarSettings.${key}Desc`)}>
      <Switch label={t(`sidebarSettings.${key}`)} checked={checked} onChange={onChange} />
    </SettingsRow>
  );
  const threshold = (
    labelKey: string,
    descKey: string,
    numbers: readonly (readonly [string, string])[],
    selected: Threshold,
    onSelect: (v: Threshold) => void,
  ) => (
    <SettingsRow label={t(labelKey)} description={t(descKey)}>
      <ChoiceButtons label={t(labelKey)} choices={thresholdChoices(t, numbers)} selected={selected} onSelect={onSelect} />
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
        {toggle("showFilter", s.showFilter, s.setShowFilter)}
      </SettingsSection>
      <SettingsSection heading={t("sidebarSettings.sections")}>
        {toggle("hideEmpty", s.hideEmptySections, s.setHideEmptySections)}
      </SettingsSection>
      <SettingsSection heading={t("sidebarSettings.projectHeaders")}>
        {threshold("sidebarSettings.projectCpu", "sidebarSettings.showWhenCpu", PROJECT_CPU, s.projectCpuThreshold, s.setProjectCpuThreshold)}
        {threshold("sidebarSettings.projectMem", "sidebarSettings.showWhenMem", PROJECT_MEM, s.projectMemThreshold, s.setProjectMemThreshold)}
        {toggle("openInEditor", s.showOpenInEditor, s.setShowOpenInEditor)}
        {toggle("openInTerminal", s.showOpenInTerminal, s.setShowOpenInTerminal)}
        {toggle("revealInFinder", s.showRevealInFinder, s.setShowRevealInFinder)}
      </SettingsSection>
      <SettingsSection heading={t("sidebarSettings.processHeaders")}>
        {threshold("sidebarSettings.processCpu", "sidebarSettings.showWhenCpu", PROCESS_CPU, s.processCpuThreshold, s.setProcessCpuThreshold)}
        {threshold("sidebarSettings.processMem", "sidebarSettings.showWhenMem", PROCESS_MEM, s.processMemThreshold, s.setProcessMemThreshold)}
        <SettingsRow label={t("sidebarSettings.tokenDisplay")} description={t("sidebarSettings.tokenDisplayDesc")}>
          <ChoiceButtons label={t("sidebarSettings.tokenDisplay")} choices={tokenModes} selected={s.tokenDisplayMode} onSelect={s.setTokenDisplayMode} />
        </SettingsRow>
      </SettingsSection>
      <SettingsSection heading={t("sidebarSettings.footer")}>
        {toggle("showSettingsFooter", s.showSettingsFooter, s.setShowSettingsFooter)}
      </SettingsSection>
    </>
  );
}
