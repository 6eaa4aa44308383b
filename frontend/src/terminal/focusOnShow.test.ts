import { useUIStore } from "../stores/uiStore";
import { showChosenBee, takesFocusOnShow } from "./focusOnShow";

type Holder = "nothing" | "field" | "terminal" | "dialog";
type Layer = "none" | "palette" | "settings";

function arrange(holder: Holder, layer: Layer) {
  const dialog = holder === "dialog" ? '<div role="dialog" aria-modal="true"><input id="dialog" /></div>' : "";
  document.body.innerHTML = `<input id="field" /><div class="xterm"><textarea id="terminal"></textarea></div>${dialog}`;
  if (holder !== "nothing") document.getElementById(holder)!.focus();
  useUIStore.setState({ paletteOpen: layer === "palette", settingsOpen: layer === "settings" });
}

afterEach(() => useUIStore.setState({ paletteOpen: false, settingsOpen: false }));

test.each<[string, boolean, Holder, Layer, boolean]>([
  ["a bee the user picked takes the keyboard from a field", true, "field", "none", true],
  ["a bee shown unasked takes it when nothing holds it", false, "nothing", "none", true],
  ["a bee shown unasked takes it from the terminal that was shown", false, "terminal", "none", true],
  ["a bee shown unasked leaves a field its keys", false, "field", "none", false],
  ["a bee shown unasked leaves a dialog its keys", false, "dialog", "none", false],
  ["no bee takes the keyboard from the palette", true, "nothing", "palette", false],
  // A workspace switch under the settings shows a bee, which must not take Escape from them.
  ["no bee takes the keyboard from the settings", false, "nothing", "settings", false],
  ["not even a picked one, from a dialog", true, "dialog", "none", false],
])("%s", (_what, picked, holder, layer, takes) => {
  arrange(holder, layer);
  if (picked) showChosenBee("p/a");
  expect(takesFocusOnShow("p/a")).toBe(takes);
});

test("a pick is used once", () => {
  arrange("field", "none");
  showChosenBee("p/a");
  expect(takesFocusOnShow("p/a")).toBe(true);
  expect(takesFocusOnShow("p/a")).toBe(false);
});
