// Shortcut hints shown beside menu entries, rows and tabs. The modifier is always written "Ctrl+".

export const modKeyLabel = "Ctrl+";

/** `shortcutLabel("1")` is "Ctrl+1". The page's actions take their captions from the key table. */
export function shortcutLabel(key: string): string {
  return modKeyLabel + key;
}
