// The one way the rest of the page starts or restarts a bee that has a terminal view: the view's
// connection hears the event and kills and spawns the bee. Without a mounted view nothing happens.

import { emit } from "../core";

export function restartBee(beeId: string): void {
  emit(`bee:manual-restart:${beeId}`).catch(() => {});
}
