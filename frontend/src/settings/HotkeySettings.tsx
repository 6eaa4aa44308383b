// The hotkeys tab: a read-only list of the key table, each action with its key outside a
// terminal and in one. The keys themselves are taken by the App root's hotkey handler and the
// terminal's key handler; this list only names them.

import { KEY_GROUPS, KEY_TABLE, keyCaption, type KeyGroup, type KeyRow } from "../app/keyTable";
import { useTranslation } from "../i18n";
import { SettingsSection } from "./controls";

interface Line {
  labelKey: string;
  params?: Record<string, number>;
  elsewhere: string | null;
  inTerminal: string;
}

const captions = (row: Pick<KeyRow, "key" | "inTerminal">) => ({
  elsewhere: row.inTerminal === "terminal" ? null : keyCaption(row, false),
  inTerminal: keyCaption(row, true),
});

const jumpLines: Line[] = [1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => ({
  labelKey: "hotkeys.jumpToBee",
  params: { n },
  ...captions({ key: String(n), inTerminal: "same" }),
}));

function linesOf(group: KeyGroup): Line[] {
  if (group === "navigation") return jumpLines;
  return KEY_TABLE.filter((row) => row.group === group).map((row) => ({ labelKey: row.labelKey, ...captions(row) }));
}

export function HotkeySettings() {
  const t = useTranslation();
  return (
    <>
      <p className="quab-settings-faint quab-hotkey-note">{t("hotkeys.terminalNote")}</p>
      {KEY_GROUPS.map((group) => (
        <SettingsSection key={group} heading={t(`hotkeys.${group}`)}>
          {linesOf(group).map((line) => (
            <div key={line.labelKey + line.inTerminal} className="quab-settings-row">
              <div className="quab-settings-row-label">{t(line.labelKey, line.params)}</div>
              <div className="quab-hotkey-captions">
                {line.elsewhere !== null && (
                  <kbd className="quab-hotkey-caption" title={t("hotkeys.whereElsewhere")}>
                    {line.elsewhere}
                  </kbd>
                )}
                {line.inTerminal !== line.elsewhere && (
                  <kbd className="quab-hotkey-caption" title={t("hotkeys.whereTerminal")}>
                    {line.inTerminal}
                  </kbd>
                )}
              </div>
            </div>
          ))}
        </SettingsSection>
      ))}
    </>
  );
}
