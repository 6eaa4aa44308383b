// The design tokens as data: the two colour variants, the brand scale and the scales of type,
// shape and motion. theme.css declares the same values as custom properties; components refer
// to them by name and never hold a colour of their own. Every text colour reads at 4.5:1 on the
// page, the bars and a hovered row, and every state colour stands at 3:1 as a dot or an edge, in
// both variants (theme/contrast.test.ts holds the style sheets to it).

export const SEMANTIC_COLOR_NAMES = [
  "quab-bg",
  "quab-surface",
  "quab-surface-hover",
  "quab-border",
  "quab-border-hover",
  "quab-text",
  "quab-text-muted",
  "quab-text-faint",
  "quab-accent",
  "quab-accent-hover",
  "quab-success",
  "quab-error",
  "quab-warning",
  "quab-info",
  "quab-stopped",
] as const;

export type SemanticColorName = (typeof SEMANTIC_COLOR_NAMES)[number];

export const DARK_COLORS: Record<SemanticColorName, string> = {
  "quab-bg": "#0c0a06",
  "quab-surface": "#161210",
  "quab-surface-hover": "#221c14",
  "quab-border": "#332a1c",
  "quab-border-hover": "#4a3d2a",
  "quab-text": "#f8f4ed",
  "quab-text-muted": "#bfb5a2",
  "quab-text-faint": "#8e8474",
  "quab-accent": "#f0a52e",
  "quab-accent-hover": "#fac775",
  "quab-success": "#34d26e",
  "quab-error": "#f35c5c",
  "quab-warning": "#f0a52e",
  "quab-info": "#5294f8",
  "quab-stopped": "#7e8590",
};

export const LIGHT_COLORS: Record<SemanticColorName, string> = {
  "quab-bg": "#fefcf8",
  "quab-surface": "#f5f0e8",
  "quab-surface-hover": "#ede6d8",
  "quab-border": "#ddd5c5",
  "quab-border-hover": "#c8bfa8",
  "quab-text": "#1a1508",
  "quab-text-muted": "#574f42",
  "quab-text-faint": "#6f6554",
  "quab-accent": "#854f0b",
  "quab-accent-hover": "#633806",
  "quab-success": "#0f6c31",
  "quab-error": "#b41d1d",
  "quab-warning": "#8d4d04",
  "quab-info": "#1451d7",
  "quab-stopped": "#7a8393",
};

/** The amber brand scale, the same in both variants; step 200 is the logo's amber. */
export const BRAND_AMBER = {
  50: "#faeeda",
  100: "#fac775",
  200: "#ef9f27",
  300: "#ba7517",
  400: "#854f0b",
  500: "#633806",
  600: "#412402",
} as const;

/** The opacity steps components may put after a colour name ("quab-accent/10"). */
export const OPACITY_STEPS = [5, 8, 10, 15, 20, 30, 40, 50, 60, 70, 80, 90, 95] as const;
export type OpacityStep = (typeof OPACITY_STEPS)[number];

/** Type scale: font size in rem with its line height. */
export const TYPE_SCALE = {
  xs: { size: "0.75rem", lineHeight: "1rem" },
  sm: { size: "0.875rem", lineHeight: "1.25rem" },
  base: { size: "1rem", lineHeight: "1.5rem" },
  lg: { size: "1.125rem", lineHeight: "1.75rem" },
  xl: { size: "1.25rem", lineHeight: "1.75rem" },
  "2xl": { size: "1.5rem", lineHeight: "2rem" },
  "3xl": { size: "1.875rem", lineHeight: "2.25rem" },
  "4xl": { size: "2.25rem", lineHeight: "2.5rem" },
  "5xl": { size: "3rem", lineHeight: "1" },
  "6xl": { size: "3.75rem", lineHeight: "1" },
} as const;

export const FONT_WEIGHTS = { normal: 400, medium: 500, semibold: 600, bold: 700 } as const;

/** Corner radii; "full" is a pill or a dot. */
export const RADII = {
  sm: "0.25rem",
  md: "0.375rem",
  lg: "0.5rem",
  xl: "0.75rem",
  "2xl": "1rem",
  full: "9999px",
} as const;

export const SPACING_UNIT = "0.25rem";

/** Root font size in px when no setting says otherwise; every rem size scales with it. */
export const DEFAULT_INTERFACE_FONT_SIZE = 15;
