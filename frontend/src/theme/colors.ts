// Colour values for inline styles: a token by name, optionally mixed with transparent at one of
// the opacity steps. A webview without colour mixing gets the plain token instead.

import type { OpacityStep, SemanticColorName } from "./tokens";

let colorMixSupport: boolean | undefined;

function supportsColorMix(): boolean {
  if (colorMixSupport === undefined) {
    colorMixSupport =
      typeof CSS !== "undefined" &&
      typeof CSS.supports === "function" &&
      CSS.supports("color", "color-mix(in oklab, red 10%, transparent)");
  }
  return colorMixSupport;
}

/** Forgets the cached capability check; for tests that switch it. */
export function resetColorMixSupport(): void {
  colorMixSupport = undefined;
}

/** `quabColor("quab-accent", 10)` is the accent at 10 % over transparent. */
export function quabColor(name: SemanticColorName, step?: OpacityStep): string {
  const plain = `var(--${name})`;
  if (step === undefined || !supportsColorMix()) return plain;
  return `color-mix(in oklab, ${plain} ${step}%, transparent)`;
}
