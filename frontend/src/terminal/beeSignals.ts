// What a bee's bell and title do, shown or hidden: the bell raises the bell notice, and an
// agent's title names it unless the user renamed it.

import { translate } from "../i18n";
import { notifyBell } from "../notifications";
import { useBeeStore } from "../stores/beeStore";
import { restartSeparator } from "./autoRestartOutput";
import { bellNotice } from "./bellNotice";
import { titleToName } from "./textRules";

export function nameFromTitle(beeId: string, title: string): void {
  const next = titleToName(title);
  if (next === null) return;
  const store = useBeeStore.getState();
  const bee = store.bees.get(beeId);
  if (bee && bee.type === "agent" && !bee.renamedManually && bee.name !== next) {
    store.renameBee(bee.id, next, false);
  }
}

export function ringBell(beeId: string): void {
  const notice = bellNotice(beeId);
  if (notice) notifyBell(notice.name, notice.project);
}

/** The line an automatic restart writes below the crashed run's output. */
export const autoRestartLine = () => restartSeparator(translate("terminal.autoRestarted"));
