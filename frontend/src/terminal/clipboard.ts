// Clipboard work of the terminal pane. The page's own clipboard may wait for a permission prompt
// that never comes in a webview, so its read has a time limit; the core's commands are the
// fallback.

import { files } from "../core";
import { distinctPaths, isImagePath, shellQuote } from "./dropPaths";

export const PAGE_CLIPBOARD_TIMEOUT_MS = 1000;

async function readPageClipboard(): Promise<string> {
  const read = navigator.clipboard?.readText?.();
  if (!read) return "";
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<string>((resolve) => {
    timer = setTimeout(() => resolve(""), PAGE_CLIPBOARD_TIMEOUT_MS);
  });
  try {
    return await Promise.race([read.catch(() => ""), timeout]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * What Ctrl+V pastes: the path of a clipboard image saved by the core, else the page's clipboard
 * text, else the core's clipboard text. Empty when there is nothing.
 */
export async function clipboardPasteText(): Promise<string> {
  const imagePath = await files.clipboardImage();
  if (typeof imagePath === "string" && imagePath !== "") return imagePath;
  const pageText = await readPageClipboard().catch(() => "");
  if (pageText !== "") return pageText;
  const coreText = await files.clipboardText();
  return typeof coreText === "string" ? coreText : "";
}

export function copyText(text: string): void {
  navigator.clipboard?.writeText?.(text).catch(() => {});
}

export interface DropTarget {
  /** Pastes into the widget, as if typed with bracketed paste when the program asked for it. */
  paste(text: string): void;
  /** Types straight into the pseudo-console, without bracketed paste. */
  type(text: string): void;
}

/**
 * Handles one drop: each image goes through a private copy whose path is pasted (the copy also
 * lands on the clipboard); the other paths are written quoted, joined by blanks, without a line end.
 */
export async function dropFiles(paths: string[], target: DropTarget): Promise<void> {
  const typed: string[] = [];
  for (const path of distinctPaths(paths)) {
    if (isImagePath(path)) {
      const copy = await files.copyToTemp(path);
      if (typeof copy === "string" && copy !== "") {
        await files.copyImageToClipboard(copy);
        target.paste(copy);
        continue;
      }
    }
    typed.push(shellQuote(path));
  }
  if (typed.length > 0) target.type(typed.join(" "));
}
