// The set-up file's store reset: what one test leaves in the stores, its due settings write
// included, never reaches the next test.

import { SAVE_DEBOUNCE_MS, useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { fakeIpc } from "./fakeIpc";

vi.mock("../core/bridge", async () => (await import("./fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("save_settings", () => null);
});

test("a test changes the stores and ends before its settings write is due", () => {
  useSettingsStore.setState({ workspaces: [{ id: "w", name: "Left behind", projectPaths: [] }] });
  useUIStore.setState({ settingsOpen: true });
});

test("the next test starts from the initial stores and no write of the last test reaches it", async () => {
  expect(useSettingsStore.getState()).toBe(useSettingsStore.getInitialState());
  expect(useUIStore.getState().settingsOpen).toBe(false);
  // Past the debounce three times over: a write left due would have been recorded by now.
  await new Promise((resolve) => setTimeout(resolve, 3 * SAVE_DEBOUNCE_MS));
  expect(fakeIpc.commands()).toEqual([]);
});
