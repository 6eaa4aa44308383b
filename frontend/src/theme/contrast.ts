// The WCAG contrast ratio of two opaque colours written "#rrggbb", and the colour one colour makes
// when laid over another at a given share: what a translucent layer does to the text under it.

function channels(hex: string): number[] {
  return [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16) / 255);
}

function luminance(hex: string): number {
  const [r, g, b] = channels(hex).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

/** `top` laid over `bottom` with opacity `share` (0..1). */
export function overlay(top: string, bottom: string, share: number): string {
  const [t, b] = [channels(top), channels(bottom)];
  const mixed = t.map((value, i) => Math.round((value * share + b[i] * (1 - share)) * 255));
  return `#${mixed.map((value) => value.toString(16).padStart(2, "0")).join("")}`;
}
