// The colour variants the user chooses between, as the settings file and the window's theme call
// carry them. Pure values: resolving a choice and applying it to the page live in theme.ts.

export type ThemeChoice = "system" | "dark" | "light";

export const THEME_CHOICES: readonly ThemeChoice[] = ["system", "dark", "light"];

export function isThemeChoice(value: unknown): value is ThemeChoice {
  return typeof value === "string" && (THEME_CHOICES as readonly string[]).includes(value);
}

/** dark → light → system → dark. */
export function nextTheme(choice: ThemeChoice): ThemeChoice {
  if (choice === "dark") return "light";
  if (choice === "light") return "system";
  return "dark";
}
