// The one way the rest of the page starts or restarts a bee that has a terminal view: the view's
// connection hears the event and kills and spawns the bee. Without a mounted view nothing happens.

import { releaseAutoRestart } from "./autoRestart";
import { emit } from "../core";

/** The user's start or restart: it also lifts a Stop's hold on automatic restarts. */
export function restartBee(beeId: string): void {
  releaseAutoRestart(beeId);
  emit(`bee:manual-restart:${beeId}`).catch(() => {});
}
