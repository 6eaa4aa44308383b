import { contrastRatio, overlay } from "./contrast";
import { DARK_COLORS, LIGHT_COLORS } from "./tokens";

test.each([
  ["#000000", "#ffffff", 21],
  ["#777777", "#777777", 1],
])("%s against %s is %d:1", (a, b, ratio) => {
  expect(contrastRatio(a, b)).toBeCloseTo(ratio, 2);
});

test("a layer at a share mixes its colour with the one under it", () => {
  expect(overlay("#ffffff", "#000000", 0.5)).toBe("#808080");
});

// The controls of both themes are seen against what they stand on (3:1 for a control's edge).
test.each([
  ["dark", DARK_COLORS],
  ["light", LIGHT_COLORS],
] as const)("in the %s theme switches, check boxes and the selected segment stand out", (_theme, c) => {
  const edges: [string, string][] = [
    [c["quab-text-muted"], c["quab-surface"]], // an off switch's outline and knob
    [c["quab-bg"], c["quab-accent"]], // an on switch's knob on its track
    [c["quab-accent"], c["quab-surface"]], // an on switch's track, the selected segment's outline
    [c["quab-text-muted"], c["quab-bg"]], // an unchecked box or radio
  ];
  for (const [a, b] of edges) expect(contrastRatio(a, b)).toBeGreaterThanOrEqual(3);
});
