// The native folder chooser as the dialogs use it: one folder or nothing. A failed call counts
// as nothing chosen, so a missing picker never breaks a form.

import { invoke } from "../ipc";

export async function pickFolder(title: string, defaultPath?: string): Promise<string | null> {
  try {
    const chosen = await invoke<string | string[] | null>("plugin:dialog|open", {
      title,
      directory: true,
      multiple: false,
      ...(defaultPath ? { defaultPath } : {}),
    });
    if (typeof chosen === "string" && chosen !== "") return chosen;
    return null;
  } catch {
    return null;
  }
}
