// The root of the page: its start, the title bar, the sidebar beside the tab bar and the main
// area, and the overlays drawn while their store fields say so.

import { useGlobalHotkeys } from "./app/hotkeys";
import { MainArea } from "./app/MainArea";
import { TabBar } from "./app/TabBar";
import { TitleBar } from "./app/TitleBar";
import { useAppStartup, useWindowLook, useWindowTitle } from "./app/useAppStartup";
import "./app/app.css";
import { ContextMenu } from "./components/ContextMenu";
import { DialogLayer } from "./dialogs/DialogLayer";
import { useProjectLoader } from "./project/useProjectLoader";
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

  return (
    <div className="quab-app">
      <TitleBar title={title} />
      <ContextMenu />
      <div className="quab-app-row">
        {sidebarOpen && <Sidebar />}
        <main className="quab-app-column">
          {showTabBar && <TabBar />}
          <MainArea />
        </main>
      </div>
      <DialogLayer />
    </div>
  );
}
