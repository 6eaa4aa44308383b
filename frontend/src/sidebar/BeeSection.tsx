// One of a project's three sections: a header that collapses it, the rows (the queen's bees last,
// under "Sub-agents"), and the add button.

import { useState, type ComponentType } from "react";
import { ChevronDownIcon, ChevronRightIcon, type IconProps } from "../components/icons";
import { shortcutLabel } from "../components/shortcuts";
import { useTranslation } from "../i18n";
import type { BeeRecord } from "../stores/beeStore";
import { useSettingsStore } from "../stores/settingsStore";
import { BeeRow } from "./BeeRow";
import { BeeRows } from "./BeeRows";
import type { BeeRowActions } from "./rowActions";
import { sectionRows, shortcutNumberShown } from "./sections";

export interface BeeSectionProps {
  name: string;
  icon: ComponentType<IconProps>;
  bees: BeeRecord[];
  activeBeeId: string | null;
  /** Each bee's shortcut number among all of the project's bees. */
  numbers: ReadonlyMap<string, number>;
  rowActions: BeeRowActions;
  onAdd: () => void;
  addLabel: string;
}

export function BeeSection(p: BeeSectionProps) {
  const t = useTranslation();
  const [collapsed, setCollapsed] = useState(false);
  const hideEmpty = useSettingsStore((s) => s.hideEmptySections);
  if (hideEmpty && p.bees.length === 0) return null;

  const { own, subAgents } = sectionRows(p.bees);
  const running = p.bees.filter((b) => b.status === "running").length;
  const Icon = p.icon;
  const row = (bee: BeeRecord) => {
    const n = p.numbers.get(bee.id);
    return (
      <BeeRow
        key={bee.id}
        id={bee.id}
        name={bee.name}
        command={bee.command}
        status={bee.status}
        shortcut={shortcutNumberShown(n) ? shortcutLabel(String(n)) : ""}
        isActive={bee.id === p.activeBeeId}
        actions={p.rowActions}
      />
    );
  };

  return (
    <div className="quab-section" data-section={p.name}>
      <button type="button" className="quab-section-header" onClick={() => setCollapsed((c) => !c)}>
        {collapsed ? <ChevronRightIcon size={10} /> : <ChevronDownIcon size={10} />}
        <Icon size={12} />
        <span className="quab-section-name">{p.name}</span>
        <span className="quab-section-rule" />
        <span className="quab-section-count">{running > 0 ? `${running}/${p.bees.length}` : p.bees.length}</span>
      </button>
      {!collapsed && (
        <div className="quab-section-body">
          <BeeRows bees={own} row={row} />
          {subAgents.length > 0 && <div className="quab-subagents-label">{t("sidebar.subAgents")}</div>}
          <BeeRows bees={subAgents} row={row} />
          <button type="button" className="quab-section-add" onClick={p.onAdd}>
            <span aria-hidden="true">+</span> {p.addLabel}
          </button>
        </div>
      )}
    </div>
  );
}
