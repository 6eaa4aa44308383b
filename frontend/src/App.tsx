// The root of the page: its start, the title bar, the sidebar beside the tab bar and the main
// area, and the overlays drawn while their store fields say so.

import { useGlobalHotkeys } from "./app/hotkeys";
import { MainArea } from "./app/MainArea";
import { TabBar } from "./app/TabBar";
import { TitleBar } from "./app/TitleBar";
import { useAppStartup, useWindowLook, useWindowTitle } from "./app/useAppStartup";
import "./app/app.css";
import { ChangesPanelHost } from "./changes/ChangesPanel";
import { ContextMenu } from "./components/ContextMenu";
import { SaveNotices } from "./notices/SaveNotices";
import { DialogLayer } from "./dialogs/DialogLayer";
import { CommandPalette } from "./palette/CommandPalette";
import { useProjectLoader } from "./project/useProjectLoader";
import { SettingsView } from "./settings/SettingsView";
import { Sidebar } from "./sidebar/Sidebar";
import { useSettingsStore } from "./stores/settingsStore";
import { useUIStore } from "./stores/uiStore";

export function App() {
  useGlobalHotkeys();
  useAppStartup();
  useProjectLoader();
  useWindowLook();
  const title = useWindowTitle();
  const sidebarOpen = useUIStore((s) => s.sidebarOpen);
  const showTabBar = useSettingsStore((s) => s.showTabBar);
  const settingsOpen = useUIStore((s) => s.settingsOpen);

  return (
    <div className="quab-app">
      <TitleBar title={title} />
      <CommandPalette />
      <ContextMenu />
      <ChangesPanelHost />
      <div className="quab-app-row">
        {sidebarOpen && <Sidebar />}
        <main className="quab-app-column">
          {showTabBar && <TabBar />}
          <MainArea />
          {settingsOpen && <SettingsView />}
          <SaveNotices />
        </main>
      </div>
      <DialogLayer />
    </div>
  );
}
