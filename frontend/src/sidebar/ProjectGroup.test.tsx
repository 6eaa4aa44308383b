import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { useAutoRestartHolds } from "../bees/autoRestart";
import { useContextMenuStore } from "../components/contextMenuState";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useMetricsStore } from "../stores/metricsStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useStartRequests } from "../terminal/startRequests";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { ProjectGroup } from "./ProjectGroup";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

// A running row works out its process badge on every render, so the calls count row renders.
const badges = vi.hoisted(() => ({ count: 0 }));
vi.mock("./metrics", async (importOriginal) => {
  const real = await importOriginal<typeof import("./metrics")>();
  return {
    ...real,
    processBadge: (...args: Parameters<typeof real.processBadge>) => {
      badges.count += 1;
      return real.processBadge(...args);
    },
  };
});

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("save_settings", () => null);
  fakeIpc.answers.set("kill_bee", () => null);
  fakeIpc.answers.set("plugin:event|emit", () => null);
});
afterEach(() => vi.useRealTimers());

function renderGroup(project: ProjectRecord, bees: BeeRecord[], filter = "") {
  seedStores([project], bees);
  return render(
    <ProjectGroup
      project={project}
      filter={filter}
      isActiveProject
      onSelectProject={(id) => useProjectStore.getState().setActiveProject(id)}
      onAddTerminal={() => {}}
      onRemoveProject={() => {}}
    />,
  );
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-bee-id="${id}"]`)!;
const restarts = () =>
  fakeIpc.emit.mock.calls.map((c) => c[0]).filter((e) => String(e).startsWith("bee:manual-restart:"));

test("rows are numbered across sections, queen bees last under Sub-agents, and only up to nine", () => {
  const bees = [
    makeBee("queen/helper", { type: "agent" }),
    makeBee("p/a1", { type: "agent" }),
    makeBee("p/a2", { type: "agent" }),
    ...Array.from({ length: 6 }, (_, i) => makeBee(`p/t${i + 1}`, { type: "terminal" })),
    makeBee("p/c1", { type: "command" }),
  ];
  renderGroup(makeProject("p"), bees);
  const hint = (id: string) => row(id).querySelector(".quab-row-shortcut")?.textContent ?? null;
  expect([hint("p/a1"), hint("p/a2"), hint("queen/helper")]).toEqual(["Ctrl+1", "Ctrl+2", "Ctrl+3"]);
  expect(hint("p/t6")).toBe("Ctrl+9");
  expect(hint("p/c1")).toBeNull();

  const agents = document.querySelector('[data-section="Agents"]')!;
  const order = [...agents.querySelectorAll(".quab-row-name, .quab-subagents-label")].map((e) => e.textContent);
  expect(order).toEqual(["a1", "a2", "Sub-agents", "helper"]);
});

test("a section counts running over total only while something runs", () => {
  renderGroup(makeProject("p"), [
    makeBee("p/a", { type: "command", status: "running" }),
    makeBee("p/b", { type: "command" }),
    makeBee("p/t", { type: "terminal" }),
  ]);
  const count = (name: string) => document.querySelector(`[data-section="${name}"] .quab-section-count`)!.textContent;
  expect(count("Commands")).toBe("1/2");
  expect(count("Terminals")).toBe("1");
});

test("a first start waits for the view to mount; a start of a bee the group started before is at once", () => {
  vi.useFakeTimers();
  renderGroup(makeProject("p"), [makeBee("p/web"), makeBee("p/api")]);
  // The view of p/api listens, so a start reaches it as a restart.
  useStartRequests.setState({ listening: new Set(["p/api"]) });
  fireEvent.mouseEnter(row("p/api"));
  fireEvent.click(within(row("p/api")).getByTitle("Start"));
  expect(useBeeStore.getState().activeBeeId).toBe("p/api");
  expect(restarts()).toEqual([]);
  act(() => vi.advanceTimersByTime(200));
  expect(restarts()).toEqual(["bee:manual-restart:p/api"]);

  fireEvent.click(within(row("p/api")).getByTitle("Start"));
  expect(restarts()).toHaveLength(2);
});

test("stop kills the bee and marks it stopped at once, whatever the kill answers", async () => {
  fakeIpc.answers.set("kill_bee", () => {
    throw new Error("Process not found");
  });
  renderGroup(makeProject("p"), [makeBee("p/web", { status: "running" })]);
  fireEvent.mouseEnter(row("p/web"));
  fireEvent.click(within(row("p/web")).getByTitle("Stop"));
  await act(() => settle());
  expect(fakeIpc.calls.find((c) => c.cmd === "kill_bee")!.args).toEqual({ beeId: "p/web" });
  expect(useBeeStore.getState().bees.get("p/web")!.status).toBe("stopped");
});

test("removing a configured bee asks, kills, removes it and rewrites the project file without it", async () => {
  const project = makeProject("p", {
    config: { name: "P", bees: { web: { command: "npm run dev" }, api: { command: "cargo run" } } },
  });
  fakeIpc.answers.set("plugin:dialog|message", () => true);
  fakeIpc.answers.set("create_quab_config", () => null);
  renderGroup(project, [makeBee("p/web", { configKey: "web", name: "Web" })]);
  fireEvent.contextMenu(row("p/web"));
  act(() =>
    useContextMenuStore
      .getState()
      .menu!.items.find((i) => i.label === "Remove")!
      .action(),
  );
  await act(() => settle());

  expect(fakeIpc.calls.find((c) => c.cmd === "plugin:dialog|message")!.args).toMatchObject({
    title: "Remove command?",
    message: 'Remove "Web" from this project?',
    kind: "warning",
    yesButtonLabel: "Remove",
    noButtonLabel: "Cancel",
  });
  expect(useBeeStore.getState().bees.has("p/web")).toBe(false);
  expect(fakeIpc.commands()).toContain("kill_bee");
  expect(Object.keys(useProjectStore.getState().projects.get("p")!.config.bees)).toEqual(["api"]);
  const written = fakeIpc.calls.find((c) => c.cmd === "create_quab_config")!.args!;
  expect(written.path).toBe("/w/p/quab.yml");
  expect(written.configYaml).not.toContain("web");
});

test("a running terminal's removal asks to close it and leaves the project file alone", async () => {
  fakeIpc.answers.set("plugin:dialog|message", () => true);
  renderGroup(makeProject("p"), [makeBee("p/terminal-1", { type: "terminal", status: "running" })]);
  fireEvent.contextMenu(row("p/terminal-1"));
  const labels = useContextMenuStore.getState().menu!.items.map((i) => i.label);
  expect(labels).toEqual(["Rename", "Restart", "Stop", "", "Stop & Remove"]);
  act(() =>
    useContextMenuStore
      .getState()
      .menu!.items.find((i) => i.label === "Stop & Remove")!
      .action(),
  );
  await act(() => settle());
  expect(fakeIpc.calls.find((c) => c.cmd === "plugin:dialog|message")!.args).toMatchObject({
    title: "Close terminal?",
    message: "This terminal is running. All processes will be killed.",
    yesButtonLabel: "Close",
  });
  expect(useBeeStore.getState().bees.size).toBe(0);
  expect(fakeIpc.commands()).not.toContain("create_quab_config");
});

test("answering no to the removal keeps the bee", async () => {
  fakeIpc.answers.set("plugin:dialog|message", () => false);
  renderGroup(makeProject("p"), [makeBee("p/web")]);
  fireEvent.contextMenu(row("p/web"));
  act(() =>
    useContextMenuStore
      .getState()
      .menu!.items.find((i) => i.label === "Remove")!
      .action(),
  );
  await act(() => settle());
  expect(useBeeStore.getState().bees.has("p/web")).toBe(true);
  expect(fakeIpc.commands()).not.toContain("kill_bee");
});

test("an agent from the menu's tool list is added, shown and started 500 ms later, without a file entry", () => {
  vi.useFakeTimers();
  vi.setSystemTime(1700000000000);
  useSettingsStore.setState({
    agentTools: [
      { name: "Claude", command: "claude", defaultArgs: "--resume", enabled: true, detectedType: "claude" },
      { name: "Codex", command: "codex", defaultArgs: "", enabled: false, detectedType: "codex" },
    ],
  });
  renderGroup(makeProject("p"), []);
  fireEvent.contextMenu(document.querySelector('[data-project-id="p"]')!);
  const addAgent = useContextMenuStore.getState().menu!.items.find((i) => i.label === "Add agent...")!;
  expect(addAgent.children!.map((c) => c.label)).toEqual(["Claude"]);
  act(() => addAgent.children![0].action());

  const id = `p/Claude-${(1700000000000).toString(36)}`;
  expect(useBeeStore.getState().bees.get(id)).toMatchObject({
    name: "Claude",
    configKey: null,
    command: "claude --resume",
    workingDir: "/w/p",
    type: "agent",
    status: "stopped",
  });
  expect(useBeeStore.getState().activeBeeId).toBe(id);
  // No view listens yet: the start waits for it.
  const waiting = () => useStartRequests.getState().waiting.has(id);
  act(() => vi.advanceTimersByTime(499));
  expect(waiting()).toBe(false);
  act(() => vi.advanceTimersByTime(1));
  expect(waiting()).toBe(true);
});

test("the group menu's bulk items are enabled by what the bees are doing", () => {
  renderGroup(makeProject("p"), [makeBee("p/a", { status: "running" })]);
  fireEvent.contextMenu(document.querySelector('[data-project-id="p"]')!);
  const disabled = Object.fromEntries(
    useContextMenuStore
      .getState()
      .menu!.items.filter((i) => !i.separator)
      .map((i) => [i.label, !!i.disabled]),
  );
  expect(disabled).toMatchObject({
    "Start all commands": true,
    "Stop all commands": false,
    "Restart all commands": false,
    "Restart running commands": false,
  });
});

test("a running bee shows its figures, which give way to the buttons under the pointer", () => {
  renderGroup(makeProject("p"), [makeBee("p/web", { status: "running" }), makeBee("p/api", { status: "crashed" })]);
  act(() => useSettingsStore.setState({ processMemThreshold: "never" }));
  act(() =>
    useMetricsStore.setState({
      metrics: new Map([["p/web", { beeId: "p/web", pid: 1, cpuPercent: 55, memoryBytes: 1 << 20 }]]),
    }),
  );
  expect(row("p/web").querySelector(".quab-row-figures")!.textContent).toBe("55%");
  expect(within(row("p/api")).getByText("Crashed")).toBeTruthy();
  fireEvent.mouseEnter(row("p/web"));
  expect(row("p/web").querySelector(".quab-row-figures")).toBeNull();
  expect(within(row("p/web")).getByTitle("Restart")).toBeTruthy();
});

// The hover buttons and the menu each list the run actions; a crash that waits for its automatic
// restart is the one state in which Stop stands beside Start.
test.each<[string, Partial<BeeRecord>, string[], string[]]>([
  ["running", { status: "running" }, ["Restart", "Stop"], ["Rename", "Restart", "Stop", "", "Stop & Remove"]],
  ["stopped", { status: "stopped" }, ["Start"], ["Rename", "Start", "", "Remove"]],
  ["crashed, restarting itself", { status: "crashed" }, ["Start", "Stop"], ["Rename", "Start", "Stop", "", "Remove"]],
  ["crashed, local only", { status: "crashed", configKey: null }, ["Start"], ["Rename", "Start", "", "Remove"]],
])("a %s bee's hover buttons and menu offer the same run actions", (_state, bee, buttons, menu) => {
  const config = { name: "p", bees: { web: { command: "npm run dev", auto_restart: true } } };
  // An earlier test's Stop of p/web holds its automatic restarts.
  useAutoRestartHolds.setState({ held: new Set() });
  renderGroup(makeProject("p", { config }), [makeBee("p/web", bee)]);
  fireEvent.mouseEnter(row("p/web"));
  const titles = [...row("p/web").querySelectorAll(".quab-row-button")].map((b) => b.getAttribute("title"));
  expect(titles).toEqual(buttons);
  fireEvent.contextMenu(row("p/web"));
  expect(useContextMenuStore.getState().menu!.items.map((i) => i.label)).toEqual(menu);
});

test("inline rename commits a trimmed new name and marks it manual; Escape keeps the old one", () => {
  renderGroup(makeProject("p"), [makeBee("p/web", { name: "web" })]);
  const rename = () => {
    fireEvent.contextMenu(row("p/web"));
    act(() =>
      useContextMenuStore
        .getState()
        .menu!.items.find((i) => i.label === "Rename")!
        .action(),
    );
    return screen.getByRole("textbox");
  };
  let input = rename();
  fireEvent.change(input, { target: { value: "  frontend " } });
  fireEvent.keyDown(input, { key: "Enter" });
  expect(useBeeStore.getState().bees.get("p/web")).toMatchObject({ name: "frontend", renamedManually: true });

  input = rename();
  fireEvent.change(input, { target: { value: "other" } });
  fireEvent.keyDown(input, { key: "Escape" });
  expect(useBeeStore.getState().bees.get("p/web")!.name).toBe("frontend");
  expect(screen.queryByRole("textbox")).toBeNull();
});

test("a bee joining or changing renders its own row only, and the other rows still act", async () => {
  const running = (id: string) => makeBee(id, { type: "terminal", status: "running" });
  renderGroup(makeProject("p"), [running("p/t1"), running("p/t2"), running("p/t3")]);
  badges.count = 0;
  act(() => useBeeStore.getState().addBee(running("p/t4")));
  expect(badges.count).toBe(1);
  act(() => useBeeStore.getState().renameBee("p/t2", "renamed", true));
  expect(badges.count).toBe(2);

  fireEvent.click(row("p/t1"));
  expect(useBeeStore.getState().activeBeeId).toBe("p/t1");
});
