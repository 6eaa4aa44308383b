import { contrastRatio } from "../theme/contrast";
import { DARK_COLORS, LIGHT_COLORS } from "../theme/tokens";
import { currentMatchColors, searchingPalette } from "./searchColors";

describe("the current search match", () => {
  test.each([
    ["dark", DARK_COLORS],
    ["light", LIGHT_COLORS],
  ] as const)("in the %s theme stands out from the background and its text stays readable", (theme, colors) => {
    const current = currentMatchColors(theme);
    expect(contrastRatio(current.background, colors["quab-bg"])).toBeGreaterThanOrEqual(3);
    expect(contrastRatio(current.text, current.background)).toBeGreaterThanOrEqual(4.5);
    // The add-on marks the current match by selecting it: the selection carries these colours.
    expect(searchingPalette(theme).selectionBackground).toBe(current.background);
  });
});
