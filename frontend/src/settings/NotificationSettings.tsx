// The notifications tab: which events raise a desktop notification, and whether only while the
// window is in the background. The hook switch also installs or removes the Claude Code hook,
// and only when the user flips it: the core is never told the stored value on its own.

import { useTranslation } from "../i18n";
import { agentTools } from "../core";
import { useSettingsStore } from "../stores/settingsStore";
import { SettingsRow, SettingsSection, Switch } from "./controls";

/** Stores the choice first; the switch keeps it whatever the core answers. */
export function chooseHookNotifications(enabled: boolean): void {
  useSettingsStore.getState().setNotifyOnHook(enabled);
  agentTools.setClaudeHook(enabled).catch((err: unknown) => {
    console.error("Failed to update Claude hook:", err);
  });
}

export function NotificationSettings() {
  const t = useTranslation();
  const settings = useSettingsStore();

  const row = (key: string, checked: boolean, onChange: (v: boolean) => void) => (
    <SettingsRow label={t(`notifications.${key}`)} description={t(`notifications.${key}Desc`)}>
      <Switch label={t(`notifications.${key}`)} checked={checked} onChange={onChange} />
    </SettingsRow>
  );

  return (
    <>
      <SettingsSection heading={t("notifications.events")}>
        {row("onCrash", settings.notifyOnCrash, settings.setNotifyOnCrash)}
        {row("onAgentComplete", settings.notifyOnAgentComplete, settings.setNotifyOnAgentComplete)}
        {row("onBell", settings.notifyOnBell, settings.setNotifyOnBell)}
        {row("onHook", settings.notifyOnHook, chooseHookNotifications)}
      </SettingsSection>
      <SettingsSection heading={t("notifications.behavior")}>
        {row("onlyWhenHidden", settings.notifyOnlyWhenHidden, settings.setNotifyOnlyWhenHidden)}
      </SettingsSection>
    </>
  );
}
