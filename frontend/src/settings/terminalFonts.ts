// The terminal font names the appearance tab offers, with the font-family list its preview draws
// each in. The terminal widget has its own lists; this one only has to look right in the page.

export const SYSTEM_DEFAULT_FONT = "System default";

export const PREVIEW_FONT_FAMILIES: readonly (readonly [name: string, family: string])[] = [
  [SYSTEM_DEFAULT_FONT, "ui-monospace, SFMono-Regular, 'SF Mono', Menlo, Consolas, monospace"],
  ["JetBrains Mono", "'JetBrains Mono', monospace"],
  ["Fira Code", "'Fira Code', monospace"],
  ["Dank Mono", "'Dank Mono', monospace"],
  ["Cascadia Code", "'Cascadia Code', monospace"],
  ["SF Mono", "'SF Mono', SFMono-Regular, monospace"],
];

/** A stored name the table lacks (an edited file) previews as the system default. */
export function previewFontFamily(name: string): string {
  const found = PREVIEW_FONT_FAMILIES.find(([n]) => n === name);
  return (found ?? PREVIEW_FONT_FAMILIES[0])[1];
}
