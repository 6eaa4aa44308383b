// The desktop's folder and file pickers, message box and yes/no question. Components ask here
// instead of calling the dialog plugin themselves, so the argument shapes live in one place.

import { invoke } from "../ipc";

export type MessageKind = "info" | "warning" | "error";

/** The chosen folder, or null when the picker was dismissed. It opens in `defaultPath` when given. */
export async function pickFolder(title: string, defaultPath?: string): Promise<string | null> {
  const chosen = await invoke<string | string[] | null>("plugin:dialog|open", {
    title,
    directory: true,
    multiple: false,
    ...(defaultPath ? { defaultPath } : {}),
  });
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return typeof chosen === "string" && chosen !== "" ? chosen : null;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface FileQuestion {
  title: string;
  /** The folder the picker starts in. */
  defaultPath: string;
  filters: FileFilter[];
}

/** The chosen file, or null when the picker was dismissed. */
export async function pickFile(question: FileQuestion): Promise<string | null> {
  const chosen = await invoke<string | string[] | null>("plugin:dialog|open", {
    ...question,
    directory: false,
    multiple: false,
  });
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return typeof chosen === "string" && chosen !== "" ? chosen : null;
}

export async function showMessage(title: string, message: string, kind: MessageKind): Promise<void> {
  await invoke<boolean>("plugin:dialog|message", { title, message, kind, buttons: "Ok" });
}

export interface Question {
  title: string;
  message: string;
  kind: MessageKind;
  yesLabel: string;
  noLabel: string;
}

/** True only for an explicit yes; a dismissed box or a failed call counts as no. */
export async function ask(question: Question): Promise<boolean> {
  try {
    const answer = await invoke<boolean>("plugin:dialog|message", {
      title: question.title,
      message: question.message,
      kind: question.kind,
      buttons: "YesNo",
      yesButtonLabel: question.yesLabel,
      noButtonLabel: question.noLabel,
    });
    return answer === true;
  } catch {
    return false;
  }
}
