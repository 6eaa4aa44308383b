import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { useContextMenuStore } from "../components/contextMenuState";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { Sidebar } from "./Sidebar";
import { handleHotkey } from "../app/hotkeys";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("save_settings", () => null);
  fakeIpc.answers.set("plugin:window|set_theme", () => null);
});
afterEach(() => vi.useRealTimers());

const group = (id: string) => document.querySelector<HTMLElement>(`[data-project-id="${id}"]`)!;
const shownGroups = () =>
  [...document.querySelectorAll<HTMLElement>("[data-project-id]")].map((g) => g.dataset.projectId);

function threeProjectsInWorkspace() {
  const projects = ["a", "b", "c"].map((id) => makeProject(id));
  seedStores(projects, []);
  const paths = projects.map((p) => p.configPath);
  useSettingsStore.setState({
    workspaces: [
      { id: "w", name: "Work", projectPaths: [...paths] },
      { id: "x", name: "Other", projectPaths: ["/elsewhere/quab.yml"] },
    ],
    activeWorkspaceId: "w",
    openProjectPaths: [...paths],
  });
  return paths;
}

describe("project list", () => {
  test("shows the active workspace's projects and the Queen project; all without a workspace", () => {
    const queen = { ...makeProject("queen"), configPath: "", path: "" };
    seedStores([makeProject("a"), makeProject("hidden"), queen], []);
    useSettingsStore.setState({
      workspaces: [{ id: "w", name: "W", projectPaths: ["/w/a/quab.yml"] }],
      activeWorkspaceId: "w",
    });
    render(<Sidebar />);
    expect(shownGroups()).toEqual(["a", "queen"]);
    act(() => useSettingsStore.setState({ activeWorkspaceId: "nope" }));
    expect(shownGroups()).toEqual(["a", "hidden", "queen"]);
  });

  test("with no projects it says so", () => {
    render(<Sidebar />);
    expect(screen.getByText("No projects open")).toBeTruthy();
  });

  test("dragging the first project onto the third moves it there and saves the order", async () => {
    vi.useFakeTimers();
    const [a, b, c] = threeProjectsInWorkspace();
    render(<Sidebar />);
    ["a", "b", "c"].forEach((id, i) => {
      group(id).getBoundingClientRect = () => ({ top: i * 100, height: 100 }) as DOMRect;
    });
    fireEvent.mouseEnter(group("a").firstElementChild!);
    fireEvent.mouseDown(within(group("a")).getByLabelText("drag"));
    fireEvent.mouseMove(document, { clientY: 240 });
    expect(group("a").className).toContain("--dragged");
    expect(group("c").className).toContain("--target");
    fireEvent.mouseUp(document);
    await act(async () => vi.runOnlyPendingTimers());

    expect(useProjectStore.getState().projectOrder).toEqual(["b", "c", "a"]);
    const settings = useSettingsStore.getState();
    expect(settings.openProjectPaths).toEqual([b, c, a]);
    expect(settings.workspaces[0].projectPaths).toEqual([b, c, a]);
    expect(settings.workspaces[1].projectPaths).toEqual(["/elsewhere/quab.yml"]);
    expect(group("a").className).not.toContain("--dragged");
  });

  test("a drag released over its own place changes nothing", async () => {
    vi.useFakeTimers();
    threeProjectsInWorkspace();
    render(<Sidebar />);
    fireEvent.mouseEnter(group("a").firstElementChild!);
    fireEvent.mouseDown(within(group("a")).getByLabelText("drag"));
    fireEvent.mouseUp(document);
    await act(async () => vi.runOnlyPendingTimers());
    expect(useProjectStore.getState().projectOrder).toEqual(["a", "b", "c"]);
  });

  test("move down from the menu swaps with the next shown project; the last has no move down", async () => {
    vi.useFakeTimers();
    const [a, b, c] = threeProjectsInWorkspace();
    render(<Sidebar />);
    fireEvent.contextMenu(group("a"));
    const labels = () => useContextMenuStore.getState().menu!.items.map((i) => i.label);
    expect(labels()).toContain("Move down");
    expect(labels()).not.toContain("Move up");
    act(() =>
      useContextMenuStore
        .getState()
        .menu!.items.find((i) => i.label === "Move down")!
        .action(),
    );
    await act(async () => vi.runOnlyPendingTimers());
    expect(useProjectStore.getState().projectOrder).toEqual(["b", "a", "c"]);
    expect(useSettingsStore.getState().openProjectPaths).toEqual([b, a, c]);

    fireEvent.contextMenu(group("c"));
    expect(labels()).toContain("Move up");
    expect(labels()).not.toContain("Move down");
  });

  test("removing the active project makes the first remaining one active and keeps its bees", () => {
    threeProjectsInWorkspace();
    useBeeStore.setState({ bees: new Map([["a/web", makeBee("a/web", { projectId: "a", status: "running" })]]) });
    render(<Sidebar />);
    fireEvent.contextMenu(group("a"));
    act(() =>
      useContextMenuStore
        .getState()
        .menu!.items.find((i) => i.label === "Remove project")!
        .action(),
    );

    expect(useProjectStore.getState().activeProjectId).toBe("b");
    expect(shownGroups()).toEqual(["b", "c"]);
    const settings = useSettingsStore.getState();
    expect(settings.openProjectPaths).not.toContain("/w/a/quab.yml");
    expect(settings.workspaces[0].projectPaths).not.toContain("/w/a/quab.yml");
    expect(useBeeStore.getState().bees.get("a/web")?.status).toBe("running");
    expect(fakeIpc.commands()).not.toContain("kill_bee");
  });

  test("a filter that matches only a project's name shows it with empty sections", () => {
    seedStores(
      [makeProject("a", { config: { name: "Shop", bees: {} } }), makeProject("b")],
      [makeBee("a/web", { projectId: "a" }), makeBee("b/api", { projectId: "b" })],
    );
    render(<Sidebar />);
    fireEvent.change(screen.getByPlaceholderText("Filter bees..."), { target: { value: "shop" } });
    expect(shownGroups()).toEqual(["a"]);
    expect(document.querySelector('[data-bee-id="a/web"]')).toBeNull();
    act(() => useSettingsStore.setState({ hideEmptySections: true }));
    expect(document.querySelectorAll(".quab-section")).toHaveLength(0);
  });
});

describe("adding a project", () => {
  beforeEach(() => {
    useSettingsStore.setState({
      workspaces: [
        { id: "w", name: "Work", projectPaths: [] },
        { id: "x", name: "Side", projectPaths: ["/srv/shop/quab.yml"] },
      ],
      activeWorkspaceId: "w",
    });
  });

  test.each(["/srv/shop/quab.yml", "/srv/shop"])(
    "a folder another workspace lists as %j only warns",
    async (listed) => {
      useSettingsStore.getState().reorderProjectsInWorkspace("x", [listed]);
      fakeIpc.answers.set("plugin:dialog|open", () => "/srv/shop");
      fakeIpc.answers.set("plugin:dialog|message", () => true);
      render(<Sidebar />);
      fireEvent.click(screen.getByText("Add project"));
      await act(() => settle());
      const warning = fakeIpc.calls.find((c) => c.cmd === "plugin:dialog|message")!;
      expect(warning.args).toMatchObject({
        title: "Marplune",
        kind: "warning",
        message: 'This project is already in the "Side" workspace.',
      });
      expect(fakeIpc.commands()).not.toContain("load_quab_config");
      expect(useProjectStore.getState().projects.size).toBe(0);
    },
  );

  test("a folder without a readable project file opens the setup dialog", async () => {
    fakeIpc.answers.set("plugin:dialog|open", () => "/srv/new");
    fakeIpc.answers.set("load_quab_config", () => {
      throw new Error("Config error: missing");
    });
    render(<Sidebar />);
    fireEvent.click(screen.getByText("Add project"));
    await act(() => settle());
    expect(fakeIpc.calls.find((c) => c.cmd === "load_quab_config")!.args).toEqual({ path: "/srv/new/quab.yml" });
    expect(useUIStore.getState().setupProjectDir).toBe("/srv/new");
  });

  test("a project file that loads joins the list and the workspace", async () => {
    fakeIpc.answers.set("plugin:dialog|open", () => "/srv/api");
    fakeIpc.answers.set("load_quab_config", () => ({ name: "API", bees: { run: { command: "make" } } }));
    render(<Sidebar />);
    fireEvent.click(screen.getByText("Add project"));
    await act(() => settle());
    expect(shownGroups()).toEqual(["/srv/api"]);
    expect(useSettingsStore.getState().workspaces[0].projectPaths).toEqual(["/srv/api/quab.yml"]);
  });

  test("a dismissed picker does nothing", async () => {
    fakeIpc.answers.set("plugin:dialog|open", () => null);
    render(<Sidebar />);
    fireEvent.click(screen.getByText("Add project"));
    await act(() => settle());
    expect(fakeIpc.commands()).toEqual(["plugin:dialog|open"]);
  });
});

test("the resize strip follows the mouse within 240 to 480 pixels until released", () => {
  render(<Sidebar />);
  const sidebar = document.querySelector<HTMLElement>(".quab-sidebar")!;
  const strip = document.querySelector(".quab-sidebar-resize")!;
  expect(sidebar.style.width).toBe("400px");
  fireEvent.mouseDown(strip, { clientX: 400 });
  fireEvent.mouseMove(document, { clientX: 450 });
  expect(sidebar.style.width).toBe("450px");
  fireEvent.mouseMove(document, { clientX: 900 });
  expect(sidebar.style.width).toBe("480px");
  fireEvent.mouseMove(document, { clientX: 0 });
  expect(sidebar.style.width).toBe("240px");
  fireEvent.mouseUp(document);
  fireEvent.mouseMove(document, { clientX: 420 });
  expect(sidebar.style.width).toBe("240px");
});

test("the header's hover actions follow their switches and call the folder commands", async () => {
  fakeIpc.answers.set("reveal_in_finder", () => null);
  fakeIpc.answers.set("open_in_editor", () => null);
  seedStores([makeProject("a")], [makeBee("a/web", { projectId: "a" })]);
  useSettingsStore.setState({ showRevealInFinder: true, showOpenInTerminal: false });
  render(<Sidebar />);
  const header = group("a").firstElementChild!;
  expect(header.textContent).toContain("1");
  fireEvent.mouseEnter(header);
  expect(within(group("a")).queryByTitle("Open in terminal")).toBeNull();
  expect(within(group("a")).queryByTitle("Stop all commands")).toBeNull();
  fireEvent.click(within(group("a")).getByTitle("Reveal in Finder"));
  fireEvent.click(within(group("a")).getByTitle("Open in editor"));
  await act(() => settle());
  expect(fakeIpc.calls.filter((c) => c.cmd !== "save_settings").map((c) => [c.cmd, c.args])).toEqual([
    ["reveal_in_finder", { path: "/w/a" }],
    ["open_in_editor", { path: "/w/a", editor: "Cursor" }],
  ]);
  fireEvent.click(within(group("a")).getByText("a"));
  expect(useBeeStore.getState().showProjectSettings).toBe(true);
});

describe("shortcut numbers", () => {
  // The hints and mod+N count the same bees: a hint that counts only the filtered rows names a bee
  // that the key does not open.
  test("the hint a filtered row shows is the key that opens that bee", () => {
    const bees = [
      makeBee("a/agent", { type: "agent", projectId: "a", name: "claude" }),
      makeBee("queen/helper", { type: "agent", projectId: "a", name: "helper" }),
      makeBee("a/web", { projectId: "a", name: "web" }),
      makeBee("a/api", { projectId: "a", name: "api" }),
    ];
    seedStores([makeProject("a")], bees);
    useSettingsStore.setState({ showFilter: true });
    render(<Sidebar />);
    fireEvent.change(screen.getByPlaceholderText(/filter/i), { target: { value: "api" } });
    const row = screen.getByText("api").closest<HTMLElement>(".quab-bee-row")!;
    const hint = row.querySelector(".quab-row-shortcut")!.textContent!;
    const key = hint.replace("Ctrl+", "");
    act(() => handleHotkey(new KeyboardEvent("keydown", { key, code: `Digit${key}`, ctrlKey: true })));
    expect(useBeeStore.getState().activeBeeId).toBe("a/api");
  });
});
