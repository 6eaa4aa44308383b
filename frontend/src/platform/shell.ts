// Opening an address with the desktop's default handler; the desktop accepts only mailto:, tel:,
// http:// and https:// addresses.

import { invokeQuietly } from "../ipcQuiet";

export function openUrl(url: string): void {
  void invokeQuietly("plugin:shell|open", { path: url });
}
