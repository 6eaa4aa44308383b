import { act, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { App } from "./App";
import { useContextMenuStore } from "./components/contextMenuState";
import { useBeeStore } from "./stores/beeStore";
import { useProjectStore } from "./stores/projectStore";
import { useSettingsStore } from "./stores/settingsStore";
import { useUIStore } from "./stores/uiStore";
import { fakeIpc, settle } from "./testing/fakeIpc";
import { QUIET_PAGE_CALLS } from "./testing/fixtures";

vi.mock("./core/bridge", async () => (await import("./testing/fakeIpc")).fakeIpcModule);

const projects: Record<string, unknown> = {
  "/srv/shop/quab.yml": {
    name: "Shop",
    bees: { claude: { command: "claude", type: "agent" }, web: { command: "npm run dev" } },
  },
  "/srv/api/quab.yml": { name: "Api", bees: { serve: { command: "make serve" } } },
};

function answerCommands(settings: unknown) {
  fakeIpc.answers.set("load_settings", () => {
    if (settings === undefined) throw new Error("Config error: no settings file");
    return JSON.stringify(settings);
  });
  fakeIpc.answers.set("load_quab_config", (args) => {
    const found = projects[args!.path as string];
    if (!found) throw new Error("Config error: Failed to read " + String(args!.path));
    return found;
  });
  for (const cmd of QUIET_PAGE_CALLS) fakeIpc.answers.set(cmd, () => null);
  fakeIpc.answers.set("get_bee_status", () => null);
  fakeIpc.answers.set("spawn_bee", () => null);
}

const calls = (cmd: string) => fakeIpc.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

const savedWork = {
  workspaces: [
    { id: "work", name: "Work", projectPaths: ["/srv/shop/quab.yml", "/gone/quab.yml", "/srv/api/quab.yml"] },
  ],
  activeWorkspaceId: "work",
  openProjectPaths: ["/srv/shop/quab.yml", "/gone/quab.yml", "/srv/api/quab.yml"],
};

beforeEach(() => {
  fakeIpc.reset();
  vi.spyOn(document, "hasFocus").mockReturnValue(false);
});
afterEach(() => vi.useRealTimers());

async function start(settings: unknown, strict = false) {
  answerCommands(settings);
  const view = render(
    strict ? (
      <StrictMode>
        <App />
      </StrictMode>
    ) : (
      <App />
    ),
  );
  await act(() => settle(40));
  return view;
}

test("a first start opens the workspace onboarding and loads nothing", async () => {
  await start(undefined);
  expect(useUIStore.getState().workspaceOnboardingOpen).toBe(true);
  expect(calls("load_quab_config")).toEqual([]);
  expect(screen.getAllByText("No projects open").length).toBeGreaterThan(0);
  expect(screen.getByText("Press Ctrl+O → Open Project")).toBeTruthy();
});

test("start-up opens the workspace's projects in order and keeps a vanished one listed, as missing", async () => {
  await start(savedWork);
  expect(calls("load_quab_config").map((a) => a!.path)).toEqual([
    "/srv/shop/quab.yml",
    "/gone/quab.yml",
    "/srv/api/quab.yml",
  ]);
  expect(useProjectStore.getState().projectOrder).toEqual(["/srv/shop", "/srv/api"]);
  const settings = useSettingsStore.getState();
  const listed = ["/srv/shop/quab.yml", "/gone/quab.yml", "/srv/api/quab.yml"];
  expect(settings.workspaces[0].projectPaths).toEqual(listed);
  expect(settings.openProjectPaths).toEqual(listed);
  expect([...useProjectStore.getState().missingProjects.keys()]).toEqual(["/gone/quab.yml"]);
  expect(screen.getByText("/gone/quab.yml")).toBeTruthy();

  // The first project and its first bee are active, and that agent's view starts it at once.
  expect(useProjectStore.getState().activeProjectId).toBe("/srv/shop");
  expect(useBeeStore.getState().activeBeeId).toBe("/srv/shop/claude");
  expect(calls("spawn_bee").map((a) => a!.beeId)).toEqual(["/srv/shop/claude"]);
  expect(calls("plugin:window|set_title").at(-1)).toEqual({ title: "claude · Marplune" });
});

test("without an active workspace the open paths are loaded", async () => {
  await start({
    workspaces: [{ id: "w", name: "W", projectPaths: [] }],
    activeWorkspaceId: "missing",
    openProjectPaths: ["/srv/api/quab.yml"],
  });
  expect(calls("load_quab_config").map((a) => a!.path)).toEqual(["/srv/api/quab.yml"]);
});

test("every mounted view has its status bar, and the changes hotkey draws the panel over the window", async () => {
  fakeIpc.answers.set("get_git_branch", () => ({ branch: "main", dirty: true, hasUpstream: false }));
  fakeIpc.answers.set("get_git_remote_url", () => "");
  fakeIpc.answers.set("get_git_changes", () => ({
    files: [],
    diff: "",
    totalInsertions: 0,
    totalDeletions: 0,
    hasChanges: false,
  }));
  await start(savedWork);
  const bar = document.querySelector(
    '.quab-terminal-view[data-bee-id="/srv/shop/claude"] [data-testid=terminal-status-bar]',
  )!;
  expect(bar.textContent).toContain("main*");
  expect(calls("get_git_branch")).toContainEqual({ dir: "/srv/shop" });
  fireEvent.keyDown(document, { key: "G", code: "KeyG", ctrlKey: true, shiftKey: true });
  await act(() => settle());
  expect(screen.getByRole("dialog", { name: "Changes" })).toBeTruthy();
  expect(calls("get_git_changes")).toEqual([{ dir: "/srv/shop" }]);
});

test("the window title follows the active bee and the shown project settings", async () => {
  await start(savedWork);
  act(() => useUIStore.getState().setActiveBee("/srv/shop/web"));
  expect(calls("plugin:window|set_title").at(-1)).toEqual({ title: "web · Marplune" });
  expect(document.querySelector(".quab-titlebar")!.textContent).toBe("web · Marplune");
  act(() => useUIStore.getState().setShowProjectSettings(true));
  expect(calls("plugin:window|set_title").at(-1)).toEqual({ title: "Shop · Marplune" });
  act(() => useUIStore.getState().setShowProjectSettings(false));
  expect(calls("plugin:window|set_title").at(-1)).toEqual({ title: "Marplune" });
  expect(screen.getByText("Select a bee or open a terminal")).toBeTruthy();
});

test("under strict mode start-up, listeners and the update timer each run once", async () => {
  vi.useFakeTimers();
  fakeIpc.answers.set("plugin:updater|check", () => null);
  await start(savedWork, true);
  expect(calls("load_settings")).toHaveLength(1);
  expect(calls("load_quab_config")).toHaveLength(3);
  for (const event of ["hook:notify", "config:reloaded", "queen:bee-spawned"]) {
    expect(fakeIpc.listeners.get(event) ?? []).toHaveLength(1);
  }
  await act(async () => vi.advanceTimersByTime(4999));
  expect(calls("plugin:updater|check")).toHaveLength(0);
  await act(async () => vi.advanceTimersByTime(1));
  await act(() => settle());
  expect(calls("plugin:updater|check")).toHaveLength(1);
});

describe("update check", () => {
  async function runCheck(answer: boolean, available = true) {
    vi.useFakeTimers();
    fakeIpc.answers.set("plugin:updater|check", () => ({
      rid: 7,
      version: "1.4.0",
      currentVersion: "1.3.2",
      available,
    }));
    fakeIpc.answers.set("plugin:dialog|message", () => answer);
    fakeIpc.answers.set("plugin:updater|download_and_install", () => null);
    fakeIpc.answers.set("plugin:process|restart", () => null);
    await start(undefined);
    await act(async () => vi.advanceTimersByTime(5000));
    await act(() => settle());
  }

  test("asks, and on Update installs and relaunches", async () => {
    await runCheck(true);
    expect(calls("plugin:dialog|message")[0]).toMatchObject({
      title: "Update available",
      kind: "info",
      yesButtonLabel: "Update",
      noButtonLabel: "Later",
      message: "Marplune 1.4.0 is available. You're currently on 1.3.2.\n\nWould you like to download and install it?",
    });
    expect(calls("plugin:updater|download_and_install")).toEqual([{ rid: 7 }]);
    expect(calls("plugin:process|restart")).toHaveLength(1);
  });

  test("a release with no package for this platform is not offered", async () => {
    await runCheck(true, false);
    expect(calls("plugin:dialog|message")).toEqual([]);
    expect(calls("plugin:updater|download_and_install")).toEqual([]);
  });

  test("Later changes nothing", async () => {
    await runCheck(false);
    expect(calls("plugin:updater|download_and_install")).toEqual([]);
    expect(calls("plugin:process|restart")).toEqual([]);
  });

  test("a package that fails to install is not relaunched into, and nothing is shown", async () => {
    vi.useFakeTimers();
    fakeIpc.answers.set("plugin:updater|check", () => ({ rid: 7, version: "1.4.0", currentVersion: "1.3.2" }));
    fakeIpc.answers.set("plugin:dialog|message", () => true);
    fakeIpc.answers.set("plugin:updater|download_and_install", () => {
      throw new Error("signature verification failed");
    });
    fakeIpc.answers.set("plugin:process|restart", () => null);
    await start(undefined);
    await act(async () => vi.advanceTimersByTime(5000));
    await act(() => settle());
    expect(calls("plugin:process|restart")).toEqual([]);
    expect(calls("plugin:dialog|message")).toHaveLength(1);
  });
});

test("the page's own context menu never shows; the interface size follows the setting", async () => {
  await start(undefined);
  const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
  document.body.dispatchEvent(event);
  expect(event.defaultPrevented).toBe(true);
  act(() => useSettingsStore.setState({ interfaceFontSize: 18 }));
  expect(document.documentElement.style.fontSize).toBe("18px");
});

test("the sidebar and the tab bar follow their switches", async () => {
  await start(savedWork);
  expect(document.querySelector(".quab-sidebar")).toBeTruthy();
  expect(screen.getByRole("tablist")).toBeTruthy();
  fireEvent.keyDown(document, { key: "\\", ctrlKey: true });
  expect(document.querySelector(".quab-sidebar")).toBeNull();
  act(() => useSettingsStore.setState({ showTabBar: false }));
  expect(screen.queryByRole("tablist")).toBeNull();
});

describe("starting bees whose view never mounted", () => {
  const jobs = {
    name: "Jobs",
    bees: { queue: { command: "make queue" }, mail: { command: "make mail" }, logs: { command: "make logs" } },
  };
  const jobsSettings = {
    workspaces: [{ id: "w", name: "W", projectPaths: ["/srv/jobs/quab.yml"] }],
    activeWorkspaceId: "w",
    openProjectPaths: ["/srv/jobs/quab.yml"],
  };
  const spawned = () =>
    calls("spawn_bee")
      .map((a) => a!.beeId)
      .sort();
  beforeEach(() => void (projects["/srv/jobs/quab.yml"] = jobs));
  afterEach(() => void delete projects["/srv/jobs/quab.yml"]);

  // Start all must not make each bee active in one handler: only the last view would mount, and
  // so only it would start.
  test("Start all starts every stopped bee", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await start(jobsSettings);
    expect(calls("spawn_bee")).toEqual([]);
    fireEvent.contextMenu(document.querySelector('[data-project-id="/srv/jobs"]')!);
    const startAll = useContextMenuStore.getState().menu!.items.find((i) => i.label === "Start all commands")!;
    act(() => startAll.action());
    await act(async () => {
      vi.advanceTimersByTime(1000);
      await settle(40);
    });
    expect(spawned()).toEqual(["/srv/jobs/logs", "/srv/jobs/mail", "/srv/jobs/queue"]);
  });

  // Restart all only signalled the mounted views: a stopped bee never shown has none.
  test("Restart all reaches every stopped bee", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await start(jobsSettings);
    fireEvent.contextMenu(document.querySelector('[data-project-id="/srv/jobs"]')!);
    const restartAll = useContextMenuStore.getState().menu!.items.find((i) => i.label === "Restart all commands")!;
    act(() => restartAll.action());
    await act(async () => {
      vi.advanceTimersByTime(1000);
      await settle(40);
    });
    expect(spawned()).toEqual(["/srv/jobs/logs", "/srv/jobs/mail", "/srv/jobs/queue"]);
  });

  test("the tab menu's Start starts a bee that was never shown", async () => {
    await start(jobsSettings);
    const tab = screen.getAllByRole("tab").find((t) => t.textContent?.includes("logs"))!;
    fireEvent.contextMenu(tab);
    const startItem = useContextMenuStore.getState().menu!.items.find((i) => i.label === "Start")!;
    act(() => startItem.action());
    await act(() => settle(40));
    expect(spawned()).toEqual(["/srv/jobs/logs"]);
  });
});

test("the overlay opened last is on top and takes Escape", async () => {
  fakeIpc.answers.set("get_git_changes", () => ({
    files: [],
    diff: "",
    hasChanges: false,
    totalInsertions: 0,
    totalDeletions: 0,
  }));
  await start(savedWork);
  act(() => useUIStore.getState().toggleChangesPanel("/srv/shop/claude"));
  act(() => useUIStore.getState().togglePalette());
  const level = (selector: string) => Number((document.querySelector(selector) as HTMLElement).style.zIndex);
  expect(level(".quab-palette-layer")).toBeGreaterThan(level(".quab-changes-overlay"));

  fireEvent.keyDown(screen.getByPlaceholderText("Type a command..."), { key: "Escape" });
  expect(useUIStore.getState().paletteOpen).toBe(false);
  expect(useUIStore.getState().changesPanelBeeId).toBe("/srv/shop/claude");
  fireEvent.keyDown(document.body, { key: "Escape" });
  expect(useUIStore.getState().changesPanelBeeId).toBeNull();
});

test("a modal dialog owns the keyboard: the page's shortcuts wait until it closes", async () => {
  await start(savedWork);
  act(() => useUIStore.getState().openAddCommand("/srv/shop", "command"));
  const ctrl = (key: string) => fireEvent.keyDown(screen.getByRole("dialog"), { key, ctrlKey: true });
  ctrl("k");
  ctrl("w");
  expect(useUIStore.getState().paletteOpen).toBe(false);
  expect(useBeeStore.getState().bees.has("/srv/shop/claude")).toBe(true);

  act(() => useUIStore.getState().closeAddCommand());
  fireEvent.keyDown(document.body, { key: "k", ctrlKey: true });
  expect(useUIStore.getState().paletteOpen).toBe(true);
});
