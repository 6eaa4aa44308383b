// The palette's actions, built from the current stores: the four project actions always name the
// active project of the moment the list was built, and every bee gets a Focus entry, followed by
// a Stop entry while it runs.

import { openProjectFromPicker } from "../project/openProject";
import { shortcutLabel } from "../components/shortcuts";
import type { Translate } from "../i18n";
import * as core from "../core";
import { addTerminal } from "../project/projectLoader";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import type { ProjectRecord } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";

export interface PaletteEntry {
  id: string;
  label: string;
  description?: string;
  shortcut?: string;
  action: () => void | Promise<void>;
}

export interface PaletteWorld {
  bees: Iterable<BeeRecord>;
  activeProject: ProjectRecord | null;
  t: Translate;
}

export function buildPaletteEntries({ bees, activeProject, t }: PaletteWorld): PaletteEntry[] {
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
      shortcut: shortcutLabel("O"),
      action: openProjectFromPicker,
    },
    {
      id: "new-agent",
      label: t("palette.newAgent"),
      description: inProject("palette.agentIn"),
      shortcut: shortcutLabel("E"),
      action: withProject((p) => ui().openAddCommand(p.id, "agent")),
    },
    {
      id: "new-terminal",
      label: t("palette.newTerminal"),
      description: inProject("palette.shellIn"),
      shortcut: shortcutLabel("T"),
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
      shortcut: shortcutLabel("D"),
      action: withProject((p) => ui().openAddCommand(p.id, "command")),
    },
    {
      id: "theme",
      label: t("palette.toggleTheme"),
      description: t("palette.toggleThemeDesc"),
      action: () => ui().toggleTheme(),
    },
  ];

  for (const bee of bees) {
    entries.push({
      id: `focus-${bee.id}`,
      label: t("palette.focus", { name: bee.name }),
      description: bee.command,
      action: () => useBeeStore.getState().setActiveBee(bee.id),
    });
    if (bee.status === "running") {
      entries.push({
        id: `stop-${bee.id}`,
        label: t("palette.stop", { name: bee.name }),
        // The status change arrives through the bee's own status event.
        action: () => core.bees.kill(bee.id).then(() => {}),
      });
    }
  }
  return entries;
}
