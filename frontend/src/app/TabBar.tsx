// One tab per bee of the active project, in shortcut order; shown only with more than one tab.
// The strip scrolls sideways (the wheel, the arrow keys, Home and End reach every tab, and the
// shown bee's tab is kept in view); a long one draws only the tabs in view.
// The tab bar never changes the project file.

import { memo, useLayoutEffect, useRef, useState, type KeyboardEvent, type WheelEvent } from "react";
import { useShallow } from "zustand/react/shallow";
import { StatusIcon } from "../components/StatusIcon";
import { useItemsInView, WINDOWED_FROM } from "../components/windowing";
import { shortcutLabel } from "../components/shortcuts";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";
import { startBee } from "../terminal/startRequests";
import { orderedBees } from "./beeOrder";
import { openBeeMenu } from "../bees/beeMenu";
import { removeAfterQuestion } from "../bees/beeRemoval";
import { InlineRename } from "../components/InlineRename";
import { showChosenBee } from "../terminal/focusOnShow";

/** The width of each tab once the strip is windowed, in pixels (`.quab-tabbar--windowed` has it too). */
const WINDOWED_TAB_WIDTH = 140;

interface TabProps {
  bee: BeeRecord;
  position: number;
  active: boolean;
}

const Tab = memo(function Tab({ bee, position, active }: TabProps) {
  const [editing, setEditing] = useState(false);
  const running = bee.status === "running";
  return (
    <div
      role="tab"
      aria-selected={active}
      tabIndex={active ? 0 : -1}
      data-bee-id={bee.id}
      className={`quab-tab${active ? " quab-tab--active" : ""}`}
      // A click shows the bee and leaves the focus where it was (its terminal); the keys reach the
      // strip once a tab has the focus.
      onMouseDown={(e) => {
        if (!(e.target instanceof HTMLInputElement)) e.preventDefault();
      }}
      onClick={() => showChosenBee(bee.id)}
      onContextMenu={(e) =>
        openBeeMenu(e, bee.id, {
          running,
          rename: () => setEditing(true),
          start: () => startBee(bee.id),
          remove: () => void removeAfterQuestion(bee.id),
        })
      }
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
});

/** The tab a key moves to from `index` among `count`, or null for a key the strip leaves alone. */
export function tabAfterKey(key: string, index: number, count: number): number | null {
  switch (key) {
    case "ArrowLeft":
      return Math.max(0, index - 1);
    case "ArrowRight":
      return Math.min(count - 1, index + 1);
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

/** The scroll position that brings the span [start, start + size) into a view of `view` pixels. */
function revealed(scroll: number, view: number, start: number, size: number): number {
  if (start < scroll) return start;
  if (start + size > scroll + view) return start + size - view;
  return scroll;
}

export function TabBar() {
  const activeBeeId = useBeeStore((s) => s.activeBeeId);
  const activeProjectId = useProjectStore((s) => s.activeProjectId);
  // The tabs themselves, so bees of other projects joining or changing leave the strip alone.
  const tabs = useBeeStore(
    useShallow((s) => (activeProjectId === null ? [] : orderedBees(s.bees.values(), activeProjectId))),
  );
  const strip = useRef<HTMLDivElement>(null);
  const track = useRef<HTMLDivElement>(null);
  const windowed = tabs.length >= WINDOWED_FROM;
  const { first, end } = useItemsInView(track, strip, tabs.length, WINDOWED_TAB_WIDTH, "horizontal");
  const activeIndex = tabs.findIndex((bee) => bee.id === activeBeeId);

  // The shown bee's tab is scrolled into view, however it was chosen; a tab the keys moved to
  // takes the focus once it is drawn.
  const focusActive = useRef(false);
  useLayoutEffect(() => {
    const box = strip.current;
    if (!box || activeIndex < 0) return;
    const element = box.querySelector<HTMLElement>(".quab-tab--active");
    const start = windowed ? activeIndex * WINDOWED_TAB_WIDTH : (element?.offsetLeft ?? 0);
    const size = windowed ? WINDOWED_TAB_WIDTH : (element?.offsetWidth ?? 0);
    const scroll = revealed(box.scrollLeft, box.clientWidth, start, size);
    if (scroll !== box.scrollLeft) box.scrollLeft = scroll;
    if (focusActive.current && element) {
      focusActive.current = false;
      element.focus();
    }
  });

  if (tabs.length <= 1) return null;
  const onKeyDown = (e: KeyboardEvent) => {
    const next = tabAfterKey(e.key, Math.max(0, activeIndex), tabs.length);
    if (next === null) return;
    e.preventDefault();
    focusActive.current = true;
    useUIStore.getState().setActiveBee(tabs[next].id);
  };
  // A wheel turned over the strip scrolls it sideways.
  const onWheel = (e: WheelEvent) => {
    if (strip.current && e.deltaY !== 0 && e.deltaX === 0) strip.current.scrollLeft += e.deltaY;
  };
  const shownTabs = windowed ? tabs.slice(first, end) : tabs;
  const offset = windowed ? first : 0;
  const drawn = shownTabs.map((bee, i) => (
    <Tab key={bee.id} bee={bee} position={offset + i + 1} active={bee.id === activeBeeId} />
  ));
  return (
    <div
      ref={strip}
      className={`quab-tabbar${windowed ? " quab-tabbar--windowed" : ""}`}
      role="tablist"
      aria-orientation="horizontal"
      onKeyDown={onKeyDown}
      onWheel={onWheel}
    >
      {windowed ? (
        <div
          ref={track}
          className="quab-tab-track"
          style={{
            paddingLeft: first * WINDOWED_TAB_WIDTH,
            paddingRight: (tabs.length - end) * WINDOWED_TAB_WIDTH,
          }}
        >
          {drawn}
        </div>
      ) : (
        drawn
      )}
    </div>
  );
}
