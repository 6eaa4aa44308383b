import { act, fireEvent, render, screen } from "@testing-library/react";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { useI18n } from "../i18n";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { useStartRequests } from "../terminal/startRequests";
import { CommandPalette } from "./CommandPalette";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("save_settings", () => null);
  fakeIpc.answers.set("kill_bee", () => null);
  useI18n.setState({ locale: "en" });
});
afterEach(() => vi.useRealTimers());

const field = () => screen.getByPlaceholderText("Type a command...") as HTMLInputElement;
const ids = () => [...document.querySelectorAll("[data-entry-id]")].map((e) => e.getAttribute("data-entry-id"));
const selectedId = () => document.querySelector('[aria-selected="true"]')?.getAttribute("data-entry-id") ?? null;
const rowOf = (id: string) => document.querySelector<HTMLElement>(`[data-entry-id="${id}"]`)!;
const key = (k: string) => fireEvent.keyDown(field(), { key: k });
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const isOpen = () => useUIStore.getState().paletteOpen;

function openPalette() {
  const view = render(<CommandPalette />);
  act(() => useUIStore.getState().setPaletteOpen(true));
  return view;
}

function seedTwoProjects() {
  seedStores(
    [makeProject("shop"), makeProject("blog")],
    [
      makeBee("shop/web", { projectId: "shop", command: "vite --port 3000", status: "running" }),
      makeBee("blog/api", { projectId: "blog", command: "cargo run" }),
    ],
  );
}

test("draws nothing while closed; each opening starts empty, on the first entry, and focuses the field", () => {
  vi.useFakeTimers();
  seedTwoProjects();
  const { container } = render(<CommandPalette />);
  expect(container.innerHTML).toBe("");

  act(() => useUIStore.getState().setPaletteOpen(true));
  expect(document.activeElement).not.toBe(field());
  act(() => vi.advanceTimersByTime(0));
  expect(document.activeElement).toBe(field());
  type("stop");
  key("ArrowDown");

  act(() => useUIStore.getState().setPaletteOpen(false));
  act(() => useUIStore.getState().setPaletteOpen(true));
  expect(field().value).toBe("");
  expect(selectedId()).toBe("open-project");
});

test("the list: four project actions naming the active project, the theme, then the actions on each bee", () => {
  seedTwoProjects();
  openPalette();
  expect(ids()).toEqual([
    "open-project",
    "new-agent",
    "new-terminal",
    "new-command",
    "theme",
    "focus-shop/web",
    "restart-shop/web",
    "stop-shop/web",
    "focus-blog/api",
    "start-blog/api",
  ]);
  expect(rowOf("new-agent").textContent).toBe("New AgentAgent in shopCtrl+E");
  expect(rowOf("new-terminal").textContent).toBe("New TerminalShell in shopCtrl+T");
  expect(rowOf("new-command").textContent).toBe("New CommandCommand in shopCtrl+D");
  expect(rowOf("open-project").textContent).toBe("Open ProjectOpen a project folder (auto-detects stack)Ctrl+O");
  expect(rowOf("focus-shop/web").textContent).toBe("Focus: webvite --port 3000");
  expect(rowOf("stop-shop/web").textContent).toBe("Stop: web");
  expect(rowOf("start-blog/api").textContent).toBe("Start: api");
});

test("without an active project the New entries say so and do nothing", async () => {
  openPalette();
  expect(rowOf("new-agent").textContent).toContain("Open a project first");
  for (const id of ["new-agent", "new-terminal", "new-command"]) {
    act(() => useUIStore.getState().setPaletteOpen(true));
    fireEvent.click(rowOf(id));
    await act(() => settle());
  }
  expect(useUIStore.getState().addCommandModal).toBeNull();
  expect(fakeIpc.commands()).toEqual([]);
});

test("after the active project changes, New Agent names and opens the dialog for the new project", async () => {
  seedTwoProjects();
  openPalette();
  act(() => useProjectStore.getState().setActiveProject("blog"));
  expect(rowOf("new-agent").textContent).toContain("Agent in blog");
  fireEvent.click(rowOf("new-agent"));
  await act(() => settle());
  expect(isOpen()).toBe(false);
  expect(useUIStore.getState().addCommandModal).toEqual({ projectId: "blog", type: "agent" });
});

test("the list follows the locale", () => {
  seedTwoProjects();
  openPalette();
  act(() => useI18n.setState({ locale: "pt" }));
  expect(rowOf("open-project").textContent).not.toContain("Open Project");
});

test("a bee that stops while the palette is open trades Restart and Stop for Start at once", () => {
  seedTwoProjects();
  openPalette();
  act(() => useBeeStore.getState().updateBeeStatus("shop/web", "stopped", null));
  expect(ids().filter((id) => id!.endsWith("shop/web"))).toEqual(["focus-shop/web", "start-shop/web"]);
});

test("the keyboard: arrows stay inside the list, Enter runs the selection, Escape closes", async () => {
  seedTwoProjects();
  openPalette();
  key("ArrowUp");
  expect(selectedId()).toBe("open-project");
  for (let i = 0; i < 20; i++) key("ArrowDown");
  expect(selectedId()).toBe("start-blog/api");
  key("ArrowUp");
  expect(selectedId()).toBe("focus-blog/api");
  key("ArrowUp");
  expect(selectedId()).toBe("stop-shop/web");

  expect(fireEvent.keyDown(field(), { key: "ArrowDown" })).toBe(false); // caret move suppressed
  key("Enter");
  await act(() => settle());
  expect(isOpen()).toBe(false);
  expect(useBeeStore.getState().activeBeeId).toBe("blog/api");

  act(() => useUIStore.getState().setPaletteOpen(true));
  key("Escape");
  expect(isOpen()).toBe(false);
});

test("Enter on an empty result does nothing and shows No results", async () => {
  seedTwoProjects();
  openPalette();
  type("qqqqzz");
  expect(screen.getByText("No results")).toBeTruthy();
  key("ArrowDown");
  key("Enter");
  await act(() => settle());
  expect(isOpen()).toBe(true);
  expect(fakeIpc.commands()).toEqual([]);
});

test("typing ranks the entries; a selection past a shrunken list moves to its last entry", () => {
  seedTwoProjects();
  openPalette();
  for (let i = 0; i < 9; i++) key("ArrowDown");
  expect(selectedId()).toBe("start-blog/api");
  type("vite");
  // Only the description of web's Focus entry matches.
  expect(ids()).toEqual(["focus-shop/web"]);
  expect(selectedId()).toBe("focus-shop/web");
  type("new");
  expect(ids().slice(0, 3)).toEqual(["new-agent", "new-terminal", "new-command"]);
  expect(selectedId()).toBe("new-agent");
});

test("Focus on a bee of another project makes it active and leaves the active project alone", async () => {
  seedTwoProjects();
  openPalette();
  fireEvent.click(rowOf("focus-blog/api"));
  await act(() => settle());
  expect(useBeeStore.getState().activeBeeId).toBe("blog/api");
  expect(useProjectStore.getState().activeProjectId).toBe("shop");
});

test("Stop kills the bee and leaves its status to the status event, also when the kill fails", async () => {
  seedTwoProjects();
  fakeIpc.answers.set("kill_bee", () => {
    throw new Error("gone");
  });
  openPalette();
  fireEvent.click(rowOf("stop-shop/web"));
  await act(() => settle());
  expect(fakeIpc.calls).toEqual([{ cmd: "kill_bee", args: { beeId: "shop/web" } }]);
  expect(useBeeStore.getState().bees.get("shop/web")!.status).toBe("running");
});

test("a click outside the box closes it; a click in the box does not", () => {
  seedTwoProjects();
  openPalette();
  fireEvent.click(field());
  fireEvent.click(document.querySelector(".quab-palette")!);
  expect(isOpen()).toBe(true);
  fireEvent.click(screen.getByTestId("palette-layer"));
  expect(isOpen()).toBe(false);
});

test("running an entry closes the palette before its action starts", async () => {
  seedTwoProjects();
  let openWhenPicked: boolean | null = null;
  fakeIpc.answers.set("plugin:dialog|open", () => {
    openWhenPicked = isOpen();
    return null;
  });
  openPalette();
  fireEvent.click(rowOf("open-project"));
  await act(() => settle());
  expect(openWhenPicked).toBe(false);
  expect(useUIStore.getState().setupProjectDir).toBeNull();
});

test("Open Project loads the chosen folder's project file, else opens the setup dialog for it", async () => {
  fakeIpc.answers.set("plugin:dialog|open", () => "/w/new");
  fakeIpc.answers.set("load_quab_config", () => {
    throw new Error("Config error: missing");
  });
  openPalette();
  fireEvent.click(rowOf("open-project"));
  await act(() => settle());
  expect(fakeIpc.calls.find((c) => c.cmd === "plugin:dialog|open")!.args).toMatchObject({
    title: "Open Quab Project",
    directory: true,
  });
  expect(fakeIpc.calls.find((c) => c.cmd === "load_quab_config")!.args).toEqual({ path: "/w/new/quab.yml" });
  expect(useUIStore.getState().setupProjectDir).toBe("/w/new");
});

test("New Terminal adds a shell to the active project and shows it", async () => {
  seedTwoProjects();
  fakeIpc.answers.set("get_user_shell", () => "/bin/zsh");
  openPalette();
  fireEvent.click(rowOf("new-terminal"));
  await act(() => settle());
  const active = useBeeStore.getState().bees.get(useBeeStore.getState().activeBeeId!)!;
  expect(active).toMatchObject({ type: "terminal", projectId: "shop", command: "/bin/zsh -l", workingDir: "/w/shop" });
});

test("Toggle Theme walks dark, light, system", async () => {
  useUIStore.setState({ theme: "dark" });
  openPalette();
  const seen: string[] = [];
  for (let i = 0; i < 3; i++) {
    act(() => useUIStore.getState().setPaletteOpen(true));
    fireEvent.click(rowOf("theme"));
    await act(() => settle());
    seen.push(useUIStore.getState().theme);
  }
  expect(seen).toEqual(["light", "system", "dark"]);
});

test.each([
  ["web", "shop/web"],
  ["api", "blog/api"],
  ["bee12", "shop/bee12"],
])("Enter on the name %s shows the bee: Focus ranks above the other actions on it", async (query, id) => {
  seedStores(
    [makeProject("shop"), makeProject("blog")],
    [
      makeBee("shop/web", { projectId: "shop", command: "vite", status: "running" }),
      makeBee("blog/api", { projectId: "blog", command: "cargo run", status: "running" }),
      makeBee("shop/bee12", { projectId: "shop", command: "sleep 9", status: "running" }),
    ],
  );
  openPalette();
  type(query);
  expect(ids()[0]).toBe(`focus-${id}`);
  key("Enter");
  await act(() => settle());
  expect(useBeeStore.getState().activeBeeId).toBe(id);
  expect(fakeIpc.commands()).not.toContain("kill_bee");
});

test("Start waits for the bee's view to start it; Restart asks the bee's view to restart it", async () => {
  seedTwoProjects();
  openPalette();
  fireEvent.click(rowOf("start-blog/api"));
  await act(() => settle());
  expect(useStartRequests.getState().waiting.has("blog/api")).toBe(true);
  act(() => useUIStore.getState().setPaletteOpen(true));
  fireEvent.click(rowOf("restart-shop/web"));
  await act(() => settle());
  expect(fakeIpc.emit).toHaveBeenCalledWith("bee:manual-restart:shop/web");
  expect(fakeIpc.commands()).not.toContain("kill_bee");
});

test("closing gives the focus back to where it was, unless the entry moved it", async () => {
  seedTwoProjects();
  render(
    <>
      <input data-testid="before" />
      <input data-testid="elsewhere" />
      <CommandPalette />
    </>,
  );
  const before = screen.getByTestId("before");
  before.focus();
  act(() => useUIStore.getState().setPaletteOpen(true));
  field().focus();
  key("Escape");
  expect(document.activeElement).toBe(before);

  act(() => useUIStore.getState().setPaletteOpen(true));
  field().focus();
  act(() => screen.getByTestId("elsewhere").focus());
  act(() => useUIStore.getState().setPaletteOpen(false));
  expect(document.activeElement).toBe(screen.getByTestId("elsewhere"));
});

test("the key hints are those of the place the palette was opened from", () => {
  seedTwoProjects();
  render(
    <>
      <div className="xterm">
        <textarea data-testid="terminal" />
      </div>
      <CommandPalette />
    </>,
  );
  screen.getByTestId("terminal").focus();
  act(() => useUIStore.getState().setPaletteOpen(true));
  expect(rowOf("new-terminal").textContent).toBe("New TerminalShell in shopCtrl+Shift+T");
});
