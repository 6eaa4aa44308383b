import { act, fireEvent, render, screen } from "@testing-library/react";
import { useContextMenuStore } from "../components/contextMenuState";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { removeBeeFromProject } from "../bees/beeActions";
import { TabBar } from "./TabBar";
import { nextMountedTerminals, terminalConfigFor, type BeeWorld } from "./terminalConfig";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { windowTitleFor } from "./windowTitle";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("kill_bee", () => null);
});

describe("TabBar", () => {
  test("is not shown for a project with a single bee", () => {
    seedStores(
      [makeProject("p"), makeProject("q")],
      [makeBee("p/a", { projectId: "p" }), makeBee("q/b", { projectId: "q" })],
    );
    render(<TabBar />);
    expect(screen.queryByRole("tablist")).toBeNull();
  });

  test("lists the active project's bees agents first with hints for the first nine; a click selects", () => {
    const bees = [
      makeBee("p/cmd", { type: "command", projectId: "p" }),
      ...Array.from({ length: 9 }, (_, i) => makeBee(`p/t${i}`, { type: "terminal", projectId: "p" })),
      makeBee("p/agent", { type: "agent", projectId: "p" }),
      makeBee("q/x", { projectId: "q" }),
    ];
    seedStores([makeProject("p"), makeProject("q")], bees);
    render(<TabBar />);
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((t) => t.querySelector(".quab-tab-name")!.textContent)).toEqual([
      "agent",
      ...Array.from({ length: 9 }, (_, i) => `t${i}`),
      "cmd",
    ]);
    expect(tabs[0].querySelector(".quab-tab-shortcut")!.textContent).toBe("Ctrl+1");
    expect(tabs[8].querySelector(".quab-tab-shortcut")!.textContent).toBe("Ctrl+9");
    expect(tabs[9].querySelector(".quab-tab-shortcut")).toBeNull();
    fireEvent.click(tabs[10]);
    expect(useBeeStore.getState().activeBeeId).toBe("p/cmd");
  });

  test("the arrow keys, Home and End move to the neighbouring, first and last tab and focus it", () => {
    const bees = Array.from({ length: 4 }, (_, i) => makeBee(`p/t${i}`, { type: "terminal", projectId: "p" }));
    seedStores([makeProject("p")], bees);
    render(<TabBar />);
    const strip = screen.getByRole("tablist");
    for (const [key, shown] of [
      ["ArrowRight", "p/t1"],
      ["ArrowRight", "p/t2"],
      ["ArrowLeft", "p/t1"],
      ["End", "p/t3"],
      ["ArrowRight", "p/t3"],
      ["Home", "p/t0"],
      ["ArrowLeft", "p/t0"],
    ]) {
      fireEvent.keyDown(strip, { key });
      expect(useBeeStore.getState().activeBeeId).toBe(shown);
      expect(document.activeElement?.getAttribute("data-bee-id")).toBe(shown);
    }
    fireEvent.keyDown(strip, { key: "a" });
    expect(useBeeStore.getState().activeBeeId).toBe("p/t0");
  });

  test("its Stop & Remove asks, kills and removes, and leaves the project file alone", async () => {
    fakeIpc.answers.set("plugin:dialog|message", () => true);
    seedStores(
      [makeProject("p", { config: { name: "P", bees: { web: { command: "x" } } } })],
      [makeBee("p/web", { configKey: "web", projectId: "p", status: "running" }), makeBee("p/api", { projectId: "p" })],
    );
    render(<TabBar />);
    fireEvent.contextMenu(screen.getAllByRole("tab")[0]);
    const items = useContextMenuStore.getState().menu!.items;
    expect(items.map((i) => i.label)).toEqual(["Rename", "Restart", "Stop", "", "Stop & Remove"]);
    act(() => items[4].action());
    await act(() => settle());
    expect(fakeIpc.calls.find((c) => c.cmd === "plugin:dialog|message")!.args).toMatchObject({
      title: "Close command?",
    });
    expect(fakeIpc.commands()).toContain("kill_bee");
    expect(useBeeStore.getState().bees.has("p/web")).toBe(false);
    expect(fakeIpc.commands()).not.toContain("create_quab_config");
    expect(useProjectStore.getState().projects.get("p")!.config.bees).toHaveProperty("web");
  });
});

describe("terminal views", () => {
  const project = makeProject("p", {
    config: {
      name: "P",
      bees: {
        web: { command: "npm run dev", auto_start: true },
        api: { command: "cargo run", working_dir: "/srv/api" },
      },
    },
  });
  const world = (bees: ReturnType<typeof makeBee>[], activeBeeId: string | null = null): BeeWorld => ({
    bees: new Map(bees.map((b) => [b.id, b])),
    projects: new Map([[project.id, project]]),
    activeBeeId,
  });
  const web = makeBee("p/web", { configKey: "web", projectId: "p" });
  const api = makeBee("p/api", { configKey: "api", projectId: "p" });
  const term = makeBee("p/terminal-1", { type: "terminal", command: "bash -l", workingDir: null, projectId: "p" });
  const adhoc = makeBee("p/Claude-x", { type: "agent", configKey: "Claude", command: "claude", projectId: "p" });
  const orphan = makeBee("gone/x", { projectId: "gone" });

  test.each([
    ["a configured bee gets its entry", web, { command: "npm run dev", auto_start: true, working_dir: "/w/p" }],
    ["its own working folder is kept", api, { command: "cargo run", working_dir: "/srv/api" }],
    [
      "a terminal gets a plain config without a folder",
      term,
      {
        command: "bash -l",
        auto_start: false,
        auto_restart: false,
        env: {},
      },
    ],
    [
      "an unsaved agent runs in the project folder",
      adhoc,
      {
        command: "claude",
        working_dir: "/w/p",
        auto_start: false,
        auto_restart: false,
        env: {},
      },
    ],
    ["a bee of a closed project gets none", orphan, null],
  ])("%s", (_, bee, expected) => {
    expect(terminalConfigFor(bee.id, world([web, api, term, adhoc, orphan]))).toEqual(expected);
  });

  // Plain indexing also finds members every object inherits: a bee named "constructor" would get
  // an entry without a command, could not start, and its removal would rewrite quab.yml.
  test.each(["constructor", "toString", "__proto__", "hasOwnProperty"])(
    "a bee named %s that the file does not list runs its own command and leaves the file alone",
    async (name) => {
      const bee = makeBee(`p/${name}`, { name, configKey: name, command: "echo hi", projectId: "p" });
      expect(terminalConfigFor(bee.id, world([bee]))).toEqual({
        command: "echo hi",
        working_dir: "/w/p",
        auto_start: false,
        auto_restart: false,
        env: {},
      });
      expect(nextMountedTerminals([], world([bee]))).toEqual([]);

      seedStores([project], [bee]);
      fakeIpc.answers.set("plugin:dialog|message", () => true);
      await act(() => removeBeeFromProject(bee.id));
      expect(useBeeStore.getState().bees.has(bee.id)).toBe(false);
      expect(fakeIpc.commands()).not.toContain("create_quab_config");
    },
  );

  test("a bee waiting to be started is mounted", () => {
    const mounted = nextMountedTerminals([], { ...world([web, api]), startsWaiting: new Set(["p/api"]) });
    expect(mounted.sort()).toEqual(["p/api", "p/web"]);
  });

  test("the mounted set takes the active, auto-starting and running bees, keeps them, and drops removed ones", () => {
    const running = { ...api, status: "running" as const };
    let mounted = nextMountedTerminals([], world([web, running, term], "p/terminal-1"));
    expect(mounted.sort()).toEqual(["p/api", "p/terminal-1", "p/web"]);
    // Stopped and no longer active: still mounted.
    mounted = nextMountedTerminals(mounted, world([web, api, term], null));
    expect(mounted.sort()).toEqual(["p/api", "p/terminal-1", "p/web"]);
    mounted = nextMountedTerminals(mounted, world([web, term], null));
    expect(mounted.sort()).toEqual(["p/terminal-1", "p/web"]);
  });

  test("the window title names the shown project settings, else the active bee", () => {
    const bee = makeBee("p/web", { name: "web" });
    expect(windowTitleFor({ showProjectSettings: false, activeProject: project, activeBee: bee })).toBe(
      "web · Marplune",
    );
    expect(windowTitleFor({ showProjectSettings: true, activeProject: project, activeBee: undefined })).toBe(
      "P · Marplune",
    );
    expect(windowTitleFor({ showProjectSettings: false, activeProject: null, activeBee: undefined })).toBe("Marplune");
  });
});
