// Restarting the application, used once an update is installed.

import { invoke } from "../ipc";

export function relaunch(): Promise<void> {
  return invoke<void>("plugin:process|restart");
}
