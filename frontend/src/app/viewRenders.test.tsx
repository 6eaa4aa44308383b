// Each mounted terminal view renders again only for its own bee, and a bee never shown has no
// view: with a thousand running bees, a view that rendered for its neighbours' spawns, states and
// picks, or a view per hidden bee, would make every spawn cost the page in proportion to all its
// bees. Views are counted by the bee of each render.
import { act, render } from "@testing-library/react";
import { handleQueenBeesSpawned } from "../project/projectLoader";
import { useBeeStore } from "../stores/beeStore";
import { showChosenBee } from "../terminal/focusOnShow";
import type { TerminalViewProps } from "../terminal/TerminalView";
import { fakeIpc } from "../testing/fakeIpc";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { MainArea } from "./MainArea";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);
const viewRenders = vi.hoisted(() => vi.fn((props: { beeId: string }) => props.beeId));
vi.mock("../terminal/TerminalView", () => ({
  TerminalView: (props: TerminalViewProps) => <div data-view={viewRenders(props)} />,
}));

const BEES = 1000;
// The bees shown once before each case, the first one shown last.
const SHOWN = 10;

function seedRunning() {
  const ids = Array.from({ length: BEES }, (_, i) => `queen/bee-${i}`);
  seedStores(
    [makeProject("queen", { path: "" })],
    ids.map((id) => makeBee(id, { projectId: "queen", status: "running", startedAt: 1 })),
  );
  const { container } = render(<MainArea />);
  for (let i = SHOWN - 1; i >= 0; i--) act(() => showChosenBee(ids[i]));
  viewRenders.mockClear();
  return { ids, container };
}

const views = (container: HTMLElement) =>
  [...container.querySelectorAll("[data-view]")].map((v) => v.getAttribute("data-view"));

const renderedBees = () => viewRenders.mock.calls.map(([props]) => props.beeId);

beforeEach(() => fakeIpc.reset());

describe("mounted views among a thousand bees", () => {
  test.each([
    [
      "a spawn renders no view",
      () => handleQueenBeesSpawned([{ beeId: "queen/late", name: "late", command: "sleep 1", status: "running" }]),
      [],
    ],
    [
      "a bee's running state reported again renders nothing",
      () => useBeeStore.getState().updateBeeStatus("queen/bee-5", "running"),
      [],
    ],
    [
      // A view hears its bee's state from its own connection: its props stay the same.
      "a crash renders no view",
      () => useBeeStore.getState().updateBeeStatus("queen/bee-5", "crashed", 1),
      [],
    ],
    [
      "a rename renders the renamed bee's view alone",
      () => useBeeStore.getState().renameBee("queen/bee-5", "renamed"),
      ["queen/bee-5"],
    ],
    ["a hidden bee's rename renders nothing", () => useBeeStore.getState().renameBee("queen/bee-50", "renamed"), []],
    [
      "a pick renders the view it hides and the one it shows",
      () => showChosenBee("queen/bee-5"),
      ["queen/bee-0", "queen/bee-5"],
    ],
    [
      "a first pick renders the view it hides and mounts the one it shows",
      () => showChosenBee("queen/bee-50"),
      ["queen/bee-0", "queen/bee-50"],
    ],
  ])("%s", (_, change, expected) => {
    seedRunning();
    act(change);
    expect(new Set(renderedBees())).toEqual(new Set(expected));
  });

  test("a removed bee's view goes and no other renders", () => {
    const { ids, container } = seedRunning();
    act(() => useBeeStore.getState().removeBee(ids[7]));
    expect(renderedBees()).toEqual([]);
    expect(container.querySelector(`[data-view="${ids[7]}"]`)).toBeNull();
    expect(views(container)).toHaveLength(SHOWN - 1);
  });

  test("only the bees shown have a view, and each keeps it once hidden", () => {
    const { ids, container } = seedRunning();
    expect(new Set(views(container))).toEqual(new Set(ids.slice(0, SHOWN)));
    act(() => showChosenBee(ids[500]));
    act(() => showChosenBee(ids[0]));
    expect(new Set(views(container))).toEqual(new Set([...ids.slice(0, SHOWN), ids[500]]));
  });
});
