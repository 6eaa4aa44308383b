// One tab per bee of the active project, in shortcut order; shown only with more than one tab.
// The tab bar never changes the project file.

import { useState } from "react";
import { StatusIcon } from "../components/StatusIcon";
import { openContextMenu } from "../components/contextMenuState";
import { shortcutLabel } from "../components/shortcuts";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { restartBee } from "../terminal/restartBee";
import { startBee } from "../terminal/startRequests";
import { orderedBees } from "./beeOrder";
import { autoRestartPending } from "../bees/autoRestart";
import { beeMenuItems } from "../bees/beeMenu";
import { removeAfterQuestion, stopBee } from "../bees/beeRemoval";
import { InlineRename } from "../components/InlineRename";
import { showChosenBee } from "../terminal/focusOnShow";

function Tab({ bee, position, active }: { bee: BeeRecord; position: number; active: boolean }) {
  const [editing, setEditing] = useState(false);
  const running = bee.status === "running";
  return (
    <div
      role="tab"
      aria-selected={active}
      className={`quab-tab${active ? " quab-tab--active" : ""}`}
      onClick={() => showChosenBee(bee.id)}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
        openContextMenu(
          e.clientX,
          e.clientY,
          beeMenuItems({
            running,
            restartPending: autoRestartPending(bee.id),
            onRename: () => setEditing(true),
            onStart: () => startBee(bee.id),
            onRestart: () => restartBee(bee.id),
            onStop: () => stopBee(bee.id),
            onRemove: () => void removeAfterQuestion(bee.id),
          }),
        );
      }}
    >
      <StatusIcon status={bee.status} size={8} />
      {editing ? (
        <InlineRename
          className="quab-tab-rename"
          name={bee.name}
          onCommit={(name) => useBeeStore.getState().renameBee(bee.id, name, true)}
          onDone={() => setEditing(false)}
        />
      ) : (
        <span className="quab-tab-name">{bee.name}</span>
      )}
      {position <= 9 && <span className="quab-tab-shortcut">{shortcutLabel(String(position))}</span>}
    </div>
  );
}

export function TabBar() {
  const bees = useBeeStore((s) => s.bees);
  const activeBeeId = useBeeStore((s) => s.activeBeeId);
  const activeProjectId = useProjectStore((s) => s.activeProjectId);
  if (activeProjectId === null) return null;
  const tabs = orderedBees(bees.values(), activeProjectId);
  if (tabs.length <= 1) return null;
  return (
    <div className="quab-tabbar" role="tablist">
      {tabs.map((bee, i) => (
        <Tab key={bee.id} bee={bee} position={i + 1} active={bee.id === activeBeeId} />
      ))}
    </div>
  );
}
