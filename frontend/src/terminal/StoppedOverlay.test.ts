import { contrastRatio, overlay } from "../theme/contrast";
import { DARK_COLORS, LIGHT_COLORS } from "../theme/tokens";
import { STOPPED_VEIL_OPACITY } from "./StoppedOverlay";

// Under the old veil a finished command's output stood 1.5:1 against the background.
test.each([
  ["dark", DARK_COLORS],
  ["light", LIGHT_COLORS],
] as const)("in the %s theme the output under the stopped overlay stays readable", (_theme, colors) => {
  const veiledText = overlay(colors["quab-bg"], colors["quab-text"], STOPPED_VEIL_OPACITY);
  expect(contrastRatio(veiledText, colors["quab-bg"])).toBeGreaterThanOrEqual(4.5);
  // The card's label on its surface.
  expect(contrastRatio(colors["quab-text-muted"], colors["quab-surface"])).toBeGreaterThanOrEqual(4.5);
});
