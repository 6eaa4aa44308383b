// The settings screen over the main area: a header with the close button, the tab strip and the
// selected tab. It holds only the selected tab, which is "appearance" every time it opens; every
// value lives in the stores. Escape anywhere in the window closes it, also from inside a dialog
// of a tab, but not while a dialog of the page is open above it.

import { useEffect, useState, type ComponentType } from "react";
import { CloseIcon } from "../components/icons";
import { useTranslation } from "../i18n";
import { useUIStore } from "../stores/uiStore";
import { AgentSettings } from "./agents/AgentSettings";
import { AppearanceSettings } from "./AppearanceSettings";
import { HotkeySettings } from "./HotkeySettings";
import { IntegrationSettings } from "./integrations/IntegrationSettings";
import { NotificationSettings } from "./NotificationSettings";
import { SidebarSettings } from "./SidebarSettings";
import "./settings.css";

export const SETTINGS_TABS = ["appearance", "notifications", "sidebar", "hotkeys", "agents", "integrations"] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number];

const TAB_BODIES: Record<SettingsTab, ComponentType> = {
  appearance: AppearanceSettings,
  notifications: NotificationSettings,
  sidebar: SidebarSettings,
  hotkeys: HotkeySettings,
  agents: AgentSettings,
  integrations: IntegrationSettings,
};

/** A dialog of the page above the settings view (not one of its own tabs' editors). */
function dialogAboveSettings(): boolean {
  return [...document.querySelectorAll('[aria-modal="true"]')].some(
    (box) => box.closest(".quab-settings-view") === null,
  );
}

function useEscapeCloses(close: () => void): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // That dialog takes its own Escape; the settings behind it stay.
      if (e.key !== "Escape" || dialogAboveSettings()) return;
      e.preventDefault();
      close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [close]);
}

export function SettingsView() {
  const t = useTranslation();
  const close = useUIStore((s) => s.leaveSettings);
  const [tab, setTab] = useState<SettingsTab>("appearance");
  useEscapeCloses(close);
  const Body = TAB_BODIES[tab];

  return (
    <div className="quab-settings-view">
      <header className="quab-settings-header">
        <h2 className="quab-settings-title">{t("settings.title")}</h2>
        <button type="button" className="quab-settings-close" aria-label={t("confirm.close")} onClick={close}>
          <kbd>Esc</kbd>
          <CloseIcon size={14} />
        </button>
      </header>
      <nav className="quab-settings-tabs" role="tablist">
        {SETTINGS_TABS.map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={id === tab}
            className={`quab-settings-tab${id === tab ? " quab-settings-tab--on" : ""}`}
            onClick={() => setTab(id)}
          >
            {t(`settings.${id}`)}
          </button>
        ))}
      </nav>
      <div className="quab-settings-body" role="tabpanel">
        {/* Keyed by tab: leaving a tab drops its own state, so coming back asks the core again. */}
        <Body key={tab} />
      </div>
    </div>
  );
}
