import { act, render, screen } from "@testing-library/react";
import { MainArea } from "../app/MainArea";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { useUIStore } from "../stores/uiStore";
import { startBee, useStartRequests } from "../terminal/startRequests";
import { fakeIpc, settle } from "../testing/fakeIpc";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("check_gitignore_quab", () => false);
});

const shown = () => document.querySelector(".quab-ps") !== null;

test("the main area shows the active project's settings and hides them while the settings view is open", async () => {
  seedStores(
    [makeProject("shop", { config: { name: "Shop", bees: {} } }), makeProject("blog")],
    [makeBee("shop/web", { projectId: "shop" })],
  );
  act(() => useUIStore.getState().setActiveBee(null));
  render(<MainArea />);
  expect(shown()).toBe(false);

  act(() => useUIStore.getState().setShowProjectSettings(true));
  await act(() => settle());
  expect(screen.getByRole("button", { name: "Shop" })).toBeTruthy();

  act(() => useUIStore.setState({ settingsOpen: true }));
  expect(shown()).toBe(false);
  act(() => useUIStore.setState({ settingsOpen: false }));
  expect(shown()).toBe(true);
});

test("a start waiting for a bee whose project is not open ends at once", async () => {
  seedStores([makeProject("shop")], [makeBee("gone/web", { projectId: "gone" })]);
  act(() => useUIStore.getState().setActiveBee(null));
  render(<MainArea />);
  act(() => startBee("gone/web"));
  await act(() => settle());
  expect(useStartRequests.getState().waiting.has("gone/web")).toBe(false);
});
