// The palette's actions, built from the current stores: the four project actions always name the
// active project of the moment the list was built, and every bee gets a Focus entry, followed by
// Start while it does not run, or Restart and Stop while it runs. The key hints are the keys of
// the place the palette was opened from.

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
import { startBee } from "../terminal/startRequests";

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
    if (bee.status !== "running") {
      entries.push({
        id: `start-${bee.id}`,
        label: t("palette.start", { name: bee.name }),
        ...about,
        action: () => startBee(bee.id),
      });
      continue;
    }
    entries.push(
      {
        id: `restart-${bee.id}`,
        label: t("palette.restart", { name: bee.name }),
        ...about,
        action: () => restartBee(bee.id),
      },
      {
        id: `stop-${bee.id}`,
        label: t("palette.stop", { name: bee.name }),
        ...about,
        // The status change arrives through the bee's own status event.
        action: () => core.bees.kill(bee.id).then(() => {}),
      },
    );
  }
  return entries;
}
