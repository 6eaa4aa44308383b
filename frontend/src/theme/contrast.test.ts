import { STATUS_COLORS } from "../components/StatusIcon";
import { paintOf, styleRules, type Paint, type StyleRule } from "../testing/stylesheetPairs";
import { contrastRatio, overlay } from "./contrast";
import { DARK_COLORS, LIGHT_COLORS, type SemanticColorName } from "./tokens";

test.each([
  ["#000000", "#ffffff", 21],
  ["#777777", "#777777", 1],
])("%s against %s is %d:1", (a, b, ratio) => {
  expect(contrastRatio(a, b)).toBeCloseTo(ratio, 2);
});

test("a layer at a share mixes its colour with the one under it", () => {
  expect(overlay("#ffffff", "#000000", 0.5)).toBe("#808080");
});

// Read from disk, every sheet under src: the test run does not process stylesheets.
const fs: {
  readFileSync(path: string, encoding: string): string;
  readdirSync(path: string, options: { recursive: true }): string[];
} = await import(/* @vite-ignore */ "node:fs" as string);
const SOURCE = `${(globalThis as unknown as { process: { cwd(): string } }).process.cwd()}/src`;
const SHEETS = fs.readdirSync(SOURCE, { recursive: true }).filter((f) => f.endsWith(".css"));
const RULES: StyleRule[] = SHEETS.flatMap((file) => styleRules(file, fs.readFileSync(`${SOURCE}/${file}`, "utf8")));

// What a rule's text stands on when the rule gives it no background of its own: the page, the
// bars and panels, and a hovered row or button.
const GROUNDS: SemanticColorName[] = ["quab-bg", "quab-surface", "quab-surface-hover"];
// Lines between panels and around cards; they identify nothing alone, so they need no contrast.
const DIVIDERS = new Set(["quab-border", "quab-border-hover"]);
// A disabled control's text is exempt, as is a state no reader relies on.
const EXEMPT = /disabled/;

type Palette = Record<SemanticColorName, string>;

function colorOf(paint: Paint, under: string, palette: Palette): string {
  const color = paint.color.startsWith("#") ? paint.color : palette[paint.color as SemanticColorName];
  return paint.share >= 1 ? color : overlay(color, under, paint.share);
}

/** The colours a rule's own background makes over each ground it may lie on. */
function backgroundsOf(rule: StyleRule, palette: Palette): { name: string; color: string }[] {
  const grounds = GROUNDS.map((g) => ({ name: g, color: palette[g] }));
  const bg = rule.background;
  if (!bg) return grounds;
  if (bg.share >= 1) return [{ name: bg.color, color: colorOf(bg, "#000000", palette) }];
  return grounds.map((g) => ({
    name: `${bg.color}/${bg.share * 100} on ${g.name}`,
    color: colorOf(bg, g.color, palette),
  }));
}

interface Pair {
  rule: string;
  what: string;
  ratio: number;
  needs: number;
}

function pairsOf(palette: Palette): Pair[] {
  const pairs: Pair[] = [];
  // The status hexagons take their colour in code, not from a sheet.
  for (const [status, value] of Object.entries(STATUS_COLORS)) {
    const paint = paintOf(value);
    if (!paint) {
      pairs.push({ rule: `StatusIcon ${status}`, what: `${value} is no theme colour`, ratio: 0, needs: 3 });
      continue;
    }
    for (const ground of GROUNDS) {
      const ratio = contrastRatio(colorOf(paint, palette[ground], palette), palette[ground]);
      pairs.push({ rule: `StatusIcon ${status}`, what: `fill ${paint.color} on ${ground}`, ratio, needs: 3 });
    }
  }
  for (const rule of RULES) {
    const where = `${rule.file} ${rule.selector}`;
    if (EXEMPT.test(rule.selector)) continue;
    const backs = backgroundsOf(rule, palette);
    const against = (paint: Paint, needs: number, role: string) => {
      for (const back of backs) {
        const ratio = contrastRatio(colorOf(paint, back.color, palette), back.color);
        pairs.push({ rule: where, what: `${role} ${paint.color} on ${back.name}`, ratio, needs });
      }
    };
    if (rule.text) against(rule.text, 4.5, "text");
    if (rule.icon) against(rule.icon, 3, "icon");

    // An edge or a solid fill in a colour that means something (a focus ring, a status dot, a
    // switch's track, a primary button) is seen against what the control stands on.
    const meaningful = (paint: Paint | undefined): paint is Paint =>
      paint !== undefined &&
      paint.share >= 1 &&
      !paint.color.startsWith("#") &&
      !DIVIDERS.has(paint.color) &&
      !GROUNDS.includes(paint.color as SemanticColorName);
    for (const [role, paint] of [
      ["edge", rule.border],
      ["fill", rule.background],
    ] as const) {
      if (!meaningful(paint)) continue;
      for (const ground of GROUNDS) {
        const ratio = contrastRatio(colorOf(paint, palette[ground], palette), palette[ground]);
        pairs.push({ rule: where, what: `${role} ${paint.color} on ${ground}`, ratio, needs: 3 });
      }
    }
  }
  return pairs;
}

test("the style sheets are read: every sheet gives rules, and text colours are found", () => {
  expect(SHEETS.length).toBeGreaterThan(10);
  expect(RULES.filter((r) => r.text).length).toBeGreaterThan(100);
});

// Every text the sheets colour is read against what it stands on at 4.5:1, icons, status dots,
// fills and edges that carry meaning at 3:1, in both themes.
test.each([
  ["dark", DARK_COLORS],
  ["light", LIGHT_COLORS],
] as const)("in the %s theme every colour pair the style sheets use is readable", (_theme, palette) => {
  const failing = pairsOf(palette)
    .filter((p) => p.ratio < p.needs)
    .map((p) => `${p.rule}: ${p.what} is ${p.ratio.toFixed(2)}:1, needs ${p.needs}:1`);
  expect(failing).toEqual([]);
});
