// What a bee without a view reads from the stores: the same inputs its view would get, hidden,
// and a widget made for its requests at the settings' palette and fonts.

import { useAutoRestartHolds } from "../bees/autoRestart";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { autoRestartLine, nameFromTitle, ringBell } from "../terminal/beeSignals";
import type { HiddenBeeSources } from "../terminal/hiddenBee";
import type { BeeConfig } from "../types/quab";
import { handleStatusChange } from "./statusHandler";
import { viewConfigOf } from "./terminalConfig";

/** What a bee's view is given of its record, or null when it gets no view. */
export interface BeeViewInputs {
  name: string;
  config: BeeConfig;
  isEphemeral: boolean;
  autoSpawn: boolean;
}

export function beeViewInputs(bee: BeeRecord, project: ProjectRecord | undefined, held: boolean): BeeViewInputs | null {
  const config = viewConfigOf(bee, project, held);
  if (!config) return null;
  return {
    name: bee.name,
    config,
    isEphemeral: bee.type === "terminal",
    autoSpawn: bee.type === "terminal" || bee.type === "agent" || config.auto_start === true,
  };
}

export const hiddenBeeSources: HiddenBeeSources = {
  inputs: (beeId) => {
    const bee = useBeeStore.getState().bees.get(beeId);
    if (!bee) return null;
    const project = useProjectStore.getState().projects.get(bee.projectId);
    const view = beeViewInputs(bee, project, useAutoRestartHolds.getState().held.has(beeId));
    if (!view) return null;
    return {
      ...view,
      isVisible: false,
      theme: useUIStore.getState().resolvedTheme,
      onStatusChange: handleStatusChange,
      onSpawnError: () => {},
      onBell: () => ringBell(beeId),
      onTitle: (title) => nameFromTitle(beeId, title),
      restartSeparator: autoRestartLine,
    };
  },
  widgetInputs: () => {
    const { terminalFont, terminalFontSize, fontWeight, boldFontWeight, lineHeight, letterSpacing } =
      useSettingsStore.getState();
    return {
      options: {
        isVisible: false,
        theme: useUIStore.getState().resolvedTheme,
        fonts: { terminalFont, terminalFontSize, fontWeight, boldFontWeight, lineHeight, letterSpacing },
      },
      // No key reaches a widget that is not on the page.
      handlers: { onKey: () => false, onSearchResults: () => {} },
    };
  },
};
