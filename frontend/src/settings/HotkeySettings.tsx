// The hotkeys tab: a read-only list of the global shortcuts. The shortcuts themselves are taken
// by the App root's hotkey handler; this list only names them.

import { shortcutLabel } from "../components/shortcuts";
import { useTranslation } from "../i18n";
import { SettingsSection } from "./controls";

type Row = readonly [labelKey: string, key: string, params?: Record<string, number>];

const jumpRows: Row[] = [1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => ["hotkeys.jumpToBee", String(n), { n }]);

const GROUPS: readonly (readonly [headingKey: string, rows: readonly Row[]])[] = [
  [
    "hotkeys.general",
    [
      ["hotkeys.commandPalette", "K"],
      ["hotkeys.settings", ","],
      ["hotkeys.toggleSidebar", "\\"],
      ["hotkeys.openProject", "O"],
      ["hotkeys.newWorkspace", "Shift+W"],
    ],
  ],
  [
    "hotkeys.tabs",
    [
      ["hotkeys.newTerminal", "T"],
      ["hotkeys.newAgent", "E"],
      ["hotkeys.newCommand", "D"],
      ["hotkeys.closeTab", "W"],
    ],
  ],
  [
    "hotkeys.git",
    [
      ["hotkeys.viewChanges", "Shift+D"],
      ["hotkeys.openGithub", "Shift+G"],
    ],
  ],
  ["hotkeys.navigation", jumpRows],
];

export function HotkeySettings() {
  const t = useTranslation();
  return (
    <>
      {GROUPS.map(([heading, rows]) => (
        <SettingsSection key={heading} heading={t(heading)}>
          {rows.map(([labelKey, key, params]) => (
            <div key={labelKey + key} className="quab-settings-row">
              <div className="quab-settings-row-label">{t(labelKey, params)}</div>
              <kbd className="quab-hotkey-caption">{shortcutLabel(key)}</kbd>
            </div>
          ))}
        </SettingsSection>
      ))}
    </>
  );
}
