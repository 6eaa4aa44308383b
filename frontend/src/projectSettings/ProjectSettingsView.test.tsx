import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";
import { useStartRequests } from "../terminal/startRequests";
import { fakeIpc, settle } from "../testing/fakeIpc";
import type { QuabConfig } from "../types/quab";
import { ProjectSettingsView } from "./ProjectSettingsView";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("create_quab_config", () => null);
  fakeIpc.answers.set("check_gitignore_quab", () => false);
  fakeIpc.answers.set("set_gitignore_quab", () => null);
  fakeIpc.answers.set("kill_bee", () => null);
  fakeIpc.answers.set("reveal_in_finder", () => null);
  fakeIpc.answers.set("open_in_editor", () => null);
  fakeIpc.answers.set("save_settings", () => null);
});
afterEach(() => vi.useRealTimers());

/** Draws the view the way the main area does: for the active project, while the store says so. */
function Shown() {
  const show = useBeeStore((s) => s.showProjectSettings);
  const project = useProjectStore((s) => (s.activeProjectId === null ? undefined : s.projects.get(s.activeProjectId)));
  return show && project ? <ProjectSettingsView project={project} /> : null;
}

const CONFIG: QuabConfig = {
  name: "Shop",
  bees: {
    web: { command: "vite --port 3000", auto_start: true },
    api: { command: "cargo run" },
  },
};

function show(projects: ProjectRecord[], bees: BeeRecord[]) {
  seedStores(projects, bees);
  useUIStore.getState().setShowProjectSettings(true);
  return render(<Shown />);
}

// Every view of the shop listens, so each start reaches its bee as a restart.
function showShop(bees?: BeeRecord[]) {
  useStartRequests.setState({ listening: new Set(["shop/web", "shop/api", "shop/terminal-1"]) });
  return show(
    [makeProject("shop", { name: "shop-folder", config: CONFIG })],
    bees ?? [
      makeBee("shop/web", { projectId: "shop", configKey: "web", name: "web", command: "vite --port 3000" }),
      makeBee("shop/api", { projectId: "shop", configKey: "api", name: "api", command: "cargo run" }),
      makeBee("shop/terminal-1", { projectId: "shop", name: "Terminal 1", type: "terminal", command: "bash -l" }),
    ],
  );
}

const header = () => document.querySelector<HTMLElement>(".quab-ps-header")!;
const configOf = (id = "shop") => useProjectStore.getState().projects.get(id)!.config;
const writes = () => fakeIpc.calls.filter((c) => c.cmd === "create_quab_config");
const gitSwitch = () => screen.getByRole("switch", { name: "Exclude from Git" });
const commandRow = (id: string) => document.querySelector<HTMLElement>(`[data-bee-id="${id}"]`)!;
const setStatus = (id: string, status: BeeRecord["status"]) =>
  act(() => useBeeStore.getState().updateBeeStatus(id, status, null));

test("the header counts running over all bees, terminals included, and offers what applies", async () => {
  showShop();
  await act(() => settle());
  expect(within(header()).getByRole("button", { name: "Shop" })).toBeTruthy();
  expect(header().textContent).toContain("3 Total");
  expect(within(header()).queryByText("Stop all")).toBeNull();
  expect(within(header()).getByText("Start all")).toBeTruthy();

  setStatus("shop/terminal-1", "running");
  expect(within(header()).getByText("1/3 Running")).toBeTruthy();
  const commandsRow = screen.getByText("Running and total command count").parentElement!.parentElement!;
  expect(commandsRow.textContent).toContain("1/3 Running · 3 Total");
  expect(within(header()).getByText("Stop all")).toBeTruthy();

  setStatus("shop/web", "running");
  setStatus("shop/api", "running");
  expect(within(header()).queryByText("Start all")).toBeNull();
});

test("the name falls back to the record's name when the config has none", () => {
  show([makeProject("p", { name: "folder-name", config: { name: null, bees: {} } })], []);
  expect(within(header()).getByRole("button", { name: "folder-name" })).toBeTruthy();
});

test("renaming: Enter or leaving commits a changed name, Escape and an unchanged or blank text write nothing", async () => {
  showShop();
  const begin = () => fireEvent.click(within(header()).getByRole("button", { name: configOf().name! }));
  const input = () => header().querySelector("input")!;

  begin();
  expect(document.activeElement).toBe(input());
  fireEvent.change(input(), { target: { value: "Other" } });
  fireEvent.keyDown(input(), { key: "Escape" });
  expect(header().querySelector("input")).toBeNull();
  begin();
  expect(input().value).toBe("Shop");
  fireEvent.blur(input());
  begin();
  fireEvent.change(input(), { target: { value: "  " } });
  fireEvent.keyDown(input(), { key: "Enter" });
  await act(() => settle());
  expect(writes()).toEqual([]);

  begin();
  fireEvent.change(input(), { target: { value: "Shop 2" } });
  fireEvent.keyDown(input(), { key: "Enter" });
  await act(() => settle());
  expect(configOf().name).toBe("Shop 2");
  expect(writes()).toHaveLength(1);
  expect(writes()[0].args!.configYaml).toMatch(/^name: "Shop 2"\n/);

  begin();
  fireEvent.change(input(), { target: { value: "Elsewhere" } });
  fireEvent.blur(input());
  await act(() => settle());
  expect(configOf().name).toBe("Elsewhere");
  expect(writes()).toHaveLength(2);
});

test("showing another project ends the edit and shows that project's name", () => {
  show([makeProject("shop", { config: CONFIG }), makeProject("blog", { config: { name: "Blog", bees: {} } })], []);
  fireEvent.click(within(header()).getByRole("button", { name: "Shop" }));
  fireEvent.change(header().querySelector("input")!, { target: { value: "half typed" } });
  act(() => useProjectStore.getState().setActiveProject("blog"));
  expect(header().querySelector("input")).toBeNull();
  expect(within(header()).getByRole("button", { name: "Blog" })).toBeTruthy();
});

test("Stop all kills every running bee and marks it stopped, also when the kill fails", async () => {
  fakeIpc.answers.set("kill_bee", () => {
    throw new Error("no such bee");
  });
  showShop();
  setStatus("shop/web", "running");
  setStatus("shop/terminal-1", "running");
  fireEvent.click(within(header()).getByText("Stop all"));
  await act(() => settle());
  expect(fakeIpc.calls.filter((c) => c.cmd === "kill_bee").map((c) => c.args)).toEqual([
    { beeId: "shop/web" },
    { beeId: "shop/terminal-1" },
  ]);
  const statuses = [...useBeeStore.getState().bees.values()].map((b) => b.status);
  expect(statuses).toEqual(["stopped", "stopped", "stopped"]);
});

test("Start all shows the stopped bees 300 ms apart and starts each 200 ms after it is shown", () => {
  vi.useFakeTimers();
  showShop();
  const restarts: string[] = [];
  fakeIpc.emit.mockImplementation(async (event: string) => void restarts.push(event));
  const active = () => useBeeStore.getState().activeBeeId;

  fireEvent.click(within(header()).getByText("Start all"));
  act(() => vi.advanceTimersByTime(0));
  expect(active()).toBe("shop/web");
  // Showing a bee leaves the project settings.
  expect(useBeeStore.getState().showProjectSettings).toBe(false);
  expect(header.call(null)).toBeNull();

  const timeline: [number, string | null, number][] = [];
  for (const ms of [199, 1, 99, 1, 199, 1, 99, 1, 199, 1]) {
    act(() => vi.advanceTimersByTime(ms));
    timeline.push([ms, active(), restarts.length]);
  }
  expect(timeline.map(([, id, n]) => [id, n])).toEqual([
    ["shop/web", 0],
    ["shop/web", 1], // 199, 200
    ["shop/web", 1],
    ["shop/api", 1], // 299, 300
    ["shop/api", 1],
    ["shop/api", 2], // 499, 500
    ["shop/api", 2],
    ["shop/terminal-1", 2], // 599, 600
    ["shop/terminal-1", 2],
    ["shop/terminal-1", 3], // 799, 800
  ]);
  expect(restarts).toEqual([
    "bee:manual-restart:shop/web",
    "bee:manual-restart:shop/api",
    "bee:manual-restart:shop/terminal-1",
  ]);
});

test("Start all skips running bees and does nothing for a project without bees", () => {
  vi.useFakeTimers();
  showShop();
  setStatus("shop/web", "running");
  fireEvent.click(within(header()).getByText("Start all"));
  act(() => vi.advanceTimersByTime(0));
  expect(useBeeStore.getState().activeBeeId).toBe("shop/api");
  act(() => vi.advanceTimersByTime(2000));
  expect(fakeIpc.emit.mock.calls.map((c) => c[0])).toEqual([
    "bee:manual-restart:shop/api",
    "bee:manual-restart:shop/terminal-1",
  ]);
});

test("Start all on a project without bees is offered and changes nothing", () => {
  vi.useFakeTimers();
  show([makeProject("empty", { config: { name: "Empty", bees: {} } })], []);
  fireEvent.click(within(header()).getByText("Start all"));
  act(() => vi.advanceTimersByTime(2000));
  expect(useBeeStore.getState().showProjectSettings).toBe(true);
  expect(fakeIpc.emit).not.toHaveBeenCalled();
});

test("Exclude from Git: read once per folder, off when the read fails, put back when a change fails", async () => {
  fakeIpc.answers.set("check_gitignore_quab", (args) => args!.dir === "/w/shop");
  show([makeProject("shop", { config: CONFIG }), makeProject("blog", { config: { name: "Blog", bees: {} } })], []);
  expect(gitSwitch().getAttribute("aria-checked")).toBe("false");
  await act(() => settle());
  expect(gitSwitch().getAttribute("aria-checked")).toBe("true");

  fireEvent.click(gitSwitch());
  expect(gitSwitch().getAttribute("aria-checked")).toBe("false");
  await act(() => settle());
  expect(fakeIpc.calls.at(-1)).toEqual({ cmd: "set_gitignore_quab", args: { dir: "/w/shop", ignore: false } });
  expect(gitSwitch().getAttribute("aria-checked")).toBe("false");

  fakeIpc.answers.set("set_gitignore_quab", () => {
    throw new Error("Failed to write .gitignore");
  });
  fireEvent.click(gitSwitch());
  expect(gitSwitch().getAttribute("aria-checked")).toBe("true");
  await act(() => settle());
  expect(gitSwitch().getAttribute("aria-checked")).toBe("false");

  fakeIpc.answers.set("check_gitignore_quab", () => {
    throw new Error("unreadable");
  });
  act(() => useProjectStore.getState().setActiveProject("blog"));
  await act(() => settle());
  expect(gitSwitch().getAttribute("aria-checked")).toBe("false");
  expect(fakeIpc.calls.filter((c) => c.cmd === "check_gitignore_quab").map((c) => c.args!.dir)).toEqual([
    "/w/shop",
    "/w/blog",
  ]);
});

test("a late answer to the first Exclude from Git read does not undo the user's change", async () => {
  // Without the guard, a slow check answering "off" would flip the switch back after a click.
  let answer: (value: boolean) => void = () => {};
  fakeIpc.answers.set("check_gitignore_quab", () => new Promise<boolean>((resolve) => (answer = resolve)));
  showShop([]);
  fireEvent.click(gitSwitch());
  await act(() => settle());
  act(() => answer(false));
  await act(() => settle());
  expect(gitSwitch().getAttribute("aria-checked")).toBe("true");
});

test("the folder actions copy, reveal and open in the chosen editor, which outlives a change of project", async () => {
  const writeText = vi.fn(async () => {});
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  show([makeProject("shop", { config: CONFIG }), makeProject("blog", { config: { name: "Blog", bees: {} } })], []);
  expect(screen.getByText("/w/shop")).toBeTruthy();

  fireEvent.click(screen.getByTitle("Copy path"));
  expect(writeText).toHaveBeenCalledWith("/w/shop");
  fireEvent.click(screen.getByTitle("Reveal in Finder"));
  fireEvent.click(screen.getByTitle("Open in editor"));

  const picker = screen.getByRole("button", { name: "Cursor" });
  fireEvent.click(picker);
  const options = screen.getAllByRole("option").map((o) => [o.textContent, o.getAttribute("aria-selected")]);
  expect(options).toEqual([
    ["VS Code", "false"],
    ["Cursor", "true"],
    ["Zed", "false"],
    ["PhpStorm", "false"],
    ["WebStorm", "false"],
    ["Sublime Text", "false"],
    ["Fleet", "false"],
  ]);
  fireEvent.click(screen.getByRole("option", { name: "Zed" }));
  expect(screen.queryByRole("listbox")).toBeNull();

  act(() => useProjectStore.getState().setActiveProject("blog"));
  fireEvent.click(screen.getByTitle("Open in editor"));
  await act(() => settle());
  expect(fakeIpc.calls.filter((c) => c.cmd !== "check_gitignore_quab")).toEqual([
    { cmd: "reveal_in_finder", args: { path: "/w/shop" } },
    { cmd: "open_in_editor", args: { path: "/w/shop", editor: "Cursor" } },
    { cmd: "open_in_editor", args: { path: "/w/blog", editor: "Zed" } },
  ]);
});

test("the editor starts again from Cursor when the view is shown anew", () => {
  showShop([]);
  fireEvent.click(screen.getByRole("button", { name: "Cursor" }));
  fireEvent.click(screen.getByRole("option", { name: "Fleet" }));
  act(() => useUIStore.getState().setShowProjectSettings(false));
  act(() => useUIStore.getState().setShowProjectSettings(true));
  expect(screen.getByRole("button", { name: "Cursor" })).toBeTruthy();
});

test("the commands section lists agents and commands, not terminals, and adds a command", () => {
  showShop([
    makeBee("shop/t", { projectId: "shop", type: "terminal", name: "Terminal 1" }),
    makeBee("shop/claude", { projectId: "shop", type: "agent", name: "claude" }),
    makeBee("shop/web", { projectId: "shop", configKey: "web", name: "web" }),
  ]);
  const rows = [...document.querySelectorAll("[data-bee-id]")].map((r) => r.getAttribute("data-bee-id"));
  expect(rows).toEqual(["shop/claude", "shop/web"]);
  fireEvent.click(screen.getByText("+ Add command"));
  expect(useUIStore.getState().addCommandModal).toEqual({ projectId: "shop", type: "command" });
});

test("a project without configured bees says so", () => {
  showShop([makeBee("shop/t", { projectId: "shop", type: "terminal" })]);
  expect(screen.getByText("No commands configured")).toBeTruthy();
});

test("a command row shows its entry, status and uptime, and folds out its settings", () => {
  vi.useFakeTimers();
  vi.setSystemTime(1_800_000_000_000);
  showShop([
    makeBee("shop/web", {
      projectId: "shop",
      configKey: "web",
      name: "frontend",
      command: "old",
      status: "running",
      startedAt: 1_800_000_000_000 - 3_660_000,
    }),
    makeBee("shop/api", { projectId: "shop", configKey: "api", name: "api", status: "crashed" }),
  ]);
  const web = commandRow("shop/web");
  const head = within(web).getByRole("button", { expanded: false });
  expect(head.textContent).toBe("frontendAutovite --port 3000Running1h 1m");
  expect(commandRow("shop/api").textContent).toBe("apicargo runCrashed");
  expect(within(web).queryByText("Saved in quab.yml")).toBeNull();
  fireEvent.click(head);
  expect(within(web).getByText("Saved in quab.yml")).toBeTruthy();
  expect(within(web).getByRole("switch", { name: "Auto-start" }).getAttribute("aria-checked")).toBe("true");
  expect(within(web).getByRole("switch", { name: "Auto-restart" }).getAttribute("aria-checked")).toBe("false");
});

test("a renamed bee's row edits the entry under its config key; the switches write at once", async () => {
  showShop([makeBee("shop/web", { projectId: "shop", configKey: "web", name: "frontend" })]);
  const web = commandRow("shop/web");
  fireEvent.click(within(web).getByRole("button", { expanded: false }));

  fireEvent.click(within(web).getByText("Edit"));
  const field = web.querySelector("input")!;
  expect(document.activeElement).toBe(field);
  expect(field.value).toBe("vite --port 3000");
  fireEvent.keyDown(field, { key: "Enter" });
  expect(writes()).toEqual([]);

  fireEvent.click(within(web).getByText("Edit"));
  fireEvent.change(web.querySelector("input")!, { target: { value: "vite --host " } });
  fireEvent.keyDown(web.querySelector("input")!, { key: "Enter" });
  fireEvent.click(within(web).getByRole("switch", { name: "Auto-restart" }));
  await act(() => settle());

  expect(configOf().bees).toEqual({
    web: { command: "vite --host ", auto_start: true, auto_restart: true },
    api: { command: "cargo run" },
  });
  expect(configOf().bees.frontend).toBeUndefined();
  expect(writes()).toHaveLength(2);
  expect(within(web).getAllByText("vite --host ", { normalizer: (s) => s })).toHaveLength(2);
});
