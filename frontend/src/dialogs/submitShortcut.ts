// The key that submits a form. Enter in one of its text fields submits, as in every form; Enter on
// a button or a check box is that control's own, and Enter that ends an input method's
// composition is the composition's. With Ctrl (or Super, reported as Meta) held, Enter submits
// from anywhere in the form.

interface KeyLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  isComposing?: boolean;
  target: EventTarget | null;
}

const TEXT_INPUT_TYPES = new Set(["text", "search", "url", "email", "number", "password", "tel"]);

const isTextField = (target: EventTarget | null) =>
  target instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(target.type);

export function isSubmitShortcut(event: KeyLike): boolean {
  if (event.key !== "Enter" || event.isComposing === true) return false;
  if (event.metaKey || event.ctrlKey) return true;
  return !event.shiftKey && !event.altKey && isTextField(event.target);
}
