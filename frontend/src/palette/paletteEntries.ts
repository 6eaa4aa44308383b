// The palette's actions, built from the current stores: the four project actions always name the
// active project of the moment the list was built, and every bee gets a Focus entry, followed by
// the run actions its menu offers (bees/beeMenu.ts): Start while it does not run, or Restart and
// Stop while it runs. The key hints are the keys of the place the palette was opened from.

import { openProjectFromPicker } from "../project/openProject";
import { captionOf } from "../app/keyTable";
import type { Translate } from "../i18n";
import * as core from "../core";
import { addTerminal } from "../project/projectLoader";
import type { BeeRecord } from "../stores/beeStore";
import type { ProjectRecord } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { showChosenBee } from "../terminal/focusOnShow";
import { restartBee } from "../bees/restartBee";
import { runActionsOf, type BeeRunAction } from "../bees/beeMenu";
import { startBee } from "../terminal/startRequests";

const RUN_LABEL: Record<BeeRunAction, string> = {
  start: "palette.start",
  restart: "palette.restart",
  stop: "palette.stop",
};

export interface PaletteEntry {
  id: string;
  label: string;
  description?: string;
  /** The bee's name, for the entries that act on a bee. */
  subject?: string;
  shortcut?: string;
  action: () => void | Promise<void>;
}

export interface PaletteWorld {
  bees: Iterable<BeeRecord>;
  activeProject: ProjectRecord | null;
  t: Translate;
  /** The palette was opened from a terminal, whose keys take Shift. */
  fromTerminal: boolean;
}

export function buildPaletteEntries({ bees, activeProject, t, fromTerminal }: PaletteWorld): PaletteEntry[] {
  const keyHint = (action: "openProject" | "newAgent" | "newTerminal" | "newCommand") =>
    captionOf(action, fromTerminal);
  const ui = () => useUIStore.getState();
  const inProject = (key: string) =>
    activeProject ? t(key, { name: activeProject.name }) : t("palette.openProjectFirst");
  const withProject = (run: (project: ProjectRecord) => void | Promise<void>) => () =>
    activeProject ? run(activeProject) : undefined;

  const entries: PaletteEntry[] = [
    {
      id: "open-project",
      label: t("palette.openProject"),
      description: t("palette.openProjectDesc"),
      shortcut: keyHint("openProject"),
      action: openProjectFromPicker,
    },
    {
      id: "new-agent",
      label: t("palette.newAgent"),
      description: inProject("palette.agentIn"),
      shortcut: keyHint("newAgent"),
      action: withProject((p) => ui().openAddCommand(p.id, "agent")),
    },
    {
      id: "new-terminal",
      label: t("palette.newTerminal"),
      description: inProject("palette.shellIn"),
      shortcut: keyHint("newTerminal"),
      // Adding the terminal also makes it the active bee; an unknown shell adds nothing.
      action: withProject((p) =>
        addTerminal(p.id, p.path).then(
          () => {},
          () => {},
        ),
      ),
    },
    {
      id: "new-command",
      label: t("palette.newCommand"),
      description: inProject("palette.commandIn"),
      shortcut: keyHint("newCommand"),
      action: withProject((p) => ui().openAddCommand(p.id, "command")),
    },
    {
      id: "theme",
      label: t("palette.toggleTheme"),
      description: t("palette.toggleThemeDesc"),
      action: () => useSettingsStore.getState().toggleTheme(),
    },
  ];

  for (const bee of bees) {
    const about = { subject: bee.name };
    entries.push({
      id: `focus-${bee.id}`,
      label: t("palette.focus", { name: bee.name }),
      description: bee.command,
      ...about,
      action: () => showChosenBee(bee.id),
    });
    const run: Record<BeeRunAction, () => void | Promise<void>> = {
      start: () => startBee(bee.id),
      restart: () => restartBee(bee.id),
      // The status change arrives through the bee's own status event.
      stop: () => core.bees.kill(bee.id).then(() => {}),
    };
    // A bare kill puts no hold on an automatic restart, so a bee waiting for one is offered Start
    // alone here.
    for (const action of runActionsOf(bee.status === "running", false)) {
      entries.push({
        id: `${action}-${bee.id}`,
        label: t(RUN_LABEL[action], { name: bee.name }),
        ...about,
        action: run[action],
      });
    }
  }
  return entries;
}
