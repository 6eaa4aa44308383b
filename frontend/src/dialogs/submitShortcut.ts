// The key that submits a form from anywhere in it. Enter alone stays with the field; with the
// platform's command key held it submits. On Linux that key is Super (reported as Meta), which the
// window manager often takes for itself, so Ctrl+Enter submits as well.

interface KeyLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
}

export function isSubmitShortcut(event: KeyLike): boolean {
  return event.key === "Enter" && (event.metaKey || event.ctrlKey);
}
