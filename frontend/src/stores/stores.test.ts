import { makeBee, makeProject } from "../testing/fixtures";

const ipc = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn(), emit: vi.fn() }));
vi.mock("../core/bridge", () => ({ ...ipc, Channel: class {} }));

async function freshStores() {
  vi.resetModules();
  const [{ useBeeStore }, { useProjectStore }, { useUIStore }, { useSettingsStore }] = await Promise.all([
    import("./beeStore"),
    import("./projectStore"),
    import("./uiStore"),
    import("./settingsStore"),
  ]);
  return { useBeeStore, useProjectStore, useUIStore, useSettingsStore };
}

beforeEach(() => {
  ipc.invoke.mockReset().mockResolvedValue(null);
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("bee store", () => {
  test("addBee activates only the first bee and a replaced bee keeps its place", async () => {
    const { useBeeStore } = await freshStores();
    const s = useBeeStore.getState();
    s.addBee(makeBee("a", { projectId: "p1" }));
    s.addBee(makeBee("b", { projectId: "p1" }));
    s.addBee(makeBee("a", { projectId: "p1", name: "renamed" }));
    const { bees, activeBeeId } = useBeeStore.getState();
    expect(activeBeeId).toBe("a");
    expect([...bees.keys()]).toEqual(["a", "b"]);
    expect(bees.get("a")!.name).toBe("renamed");
  });

  test("updateBeeStatus keeps the first start time while running, clears it otherwise, and ignores a repeat", async () => {
    const { useBeeStore } = await freshStores();
    const s = useBeeStore.getState();
    s.addBee(makeBee("a", { projectId: "p1" }));
    vi.setSystemTime(1000);
    s.updateBeeStatus("a", "running");
    vi.setSystemTime(5000);
    const running = useBeeStore.getState().bees;
    s.updateBeeStatus("a", "running");
    expect(useBeeStore.getState().bees.get("a")).toMatchObject({ startedAt: 1000, exitCode: null });
    // The same state reported again replaces nothing, so no follower of the bees renders.
    expect(useBeeStore.getState().bees).toBe(running);
    s.updateBeeStatus("a", "crashed", 3);
    expect(useBeeStore.getState().bees.get("a")).toMatchObject({
      status: "crashed",
      exitCode: 3,
      startedAt: null,
    });
    const before = useBeeStore.getState();
    s.updateBeeStatus("unknown", "running");
    expect(useBeeStore.getState().bees).toBe(before.bees);
  });

  test("renameBee marks manual renames only and leaves the state untouched for unknown ids", async () => {
    const { useBeeStore } = await freshStores();
    const s = useBeeStore.getState();
    s.addBee(makeBee("a", { projectId: "p1" }));
    s.renameBee("a", "from title", false);
    expect(useBeeStore.getState().bees.get("a")!.renamedManually).toBeUndefined();
    s.renameBee("a", "mine");
    expect(useBeeStore.getState().bees.get("a")).toMatchObject({ name: "mine", renamedManually: true });

    const listener = vi.fn();
    const unsubscribe = useBeeStore.subscribe(listener);
    s.renameBee("nobody", "x");
    unsubscribe();
    expect(listener).not.toHaveBeenCalled();
  });

  test.each([
    ["the active bee goes: the first remaining bee in store order takes over", ["a", "b", "c"], "b", "b", "a"],
    ["the first bee goes while active", ["a", "b", "c"], "a", "a", "b"],
    ["another bee goes: the active one stays", ["a", "b"], "a", "b", "a"],
    ["the last bee goes", ["a"], "a", "a", null],
  ])("removeBee: %s", async (_name, ids, active, removed, expected) => {
    const { useBeeStore } = await freshStores();
    for (const id of ids) useBeeStore.getState().addBee(makeBee(id, { projectId: "p1" }));
    useBeeStore.setState({ activeBeeId: active });
    useBeeStore.getState().removeBee(removed);
    expect(useBeeStore.getState().activeBeeId).toBe(expected);
    expect(useBeeStore.getState().bees.has(removed)).toBe(false);
  });

  test("clearBeesForProject removes the project's bees and moves the active bee on", async () => {
    const { useBeeStore } = await freshStores();
    const s = useBeeStore.getState();
    s.addBee(makeBee("a", { projectId: "p1" }));
    s.addBee(makeBee("b", { projectId: "p2" }));
    s.addBee(makeBee("c", { projectId: "p1" }));
    s.addBee(makeBee("d", { projectId: "p2" }));
    s.clearBeesForProject("p1");
    expect([...useBeeStore.getState().bees.keys()]).toEqual(["b", "d"]);
    expect(useBeeStore.getState().activeBeeId).toBe("b");
    expect(s.beesForProject("p2").map((b) => b.id)).toEqual(["b", "d"]);
  });

  test("choosing a bee or the project settings closes the settings view", async () => {
    const { useBeeStore, useUIStore } = await freshStores();
    useBeeStore.getState().addBee(makeBee("a", { projectId: "p1" }));
    useUIStore.getState().openSettings();
    expect(useBeeStore.getState().activeBeeId).toBeNull();
    useUIStore.getState().setActiveBee("a");
    expect(useUIStore.getState().settingsOpen).toBe(false);

    useUIStore.getState().openSettings();
    useUIStore.getState().setShowProjectSettings(true);
    expect(useBeeStore.getState()).toMatchObject({ showProjectSettings: true, activeBeeId: null });
    expect(useUIStore.getState().settingsOpen).toBe(false);
  });
});

describe("project store", () => {
  test("the first project becomes active; removing the active one activates the first left", async () => {
    const { useProjectStore } = await freshStores();
    const s = useProjectStore.getState();
    s.addProject(makeProject("a"));
    s.addProject(makeProject("b"));
    s.addProject(makeProject("c"));
    s.addProject({ ...makeProject("a"), name: "again" });
    expect(useProjectStore.getState().projectOrder).toEqual(["a", "b", "c"]);
    expect(s.activeProject()!.name).toBe("again");
    s.removeProject("a");
    expect(useProjectStore.getState()).toMatchObject({ activeProjectId: "b", projectOrder: ["b", "c"] });
    s.removeProject("b");
    s.removeProject("c");
    expect(useProjectStore.getState().activeProjectId).toBeNull();
    expect(s.activeProject()).toBeNull();
  });

  test.each([
    [0, 2, ["b", "c", "a"]],
    [2, 0, ["c", "a", "b"]],
    [1, 1, ["a", "b", "c"]],
  ])("reorderProjects(%i, %i) gives %j", async (from, to, order) => {
    const { useProjectStore } = await freshStores();
    for (const id of ["a", "b", "c"]) useProjectStore.getState().addProject(makeProject(id));
    useProjectStore.getState().reorderProjects(from, to);
    expect(useProjectStore.getState().projectOrder).toEqual(order);
  });
});

describe("UI store", () => {
  test("the changes panel toggles for the same bee and switches for another", async () => {
    const { useUIStore } = await freshStores();
    const s = useUIStore.getState();
    s.toggleChangesPanel("a");
    s.toggleChangesPanel("b");
    expect(useUIStore.getState().changesPanelBeeId).toBe("b");
    s.toggleChangesPanel("b");
    expect(useUIStore.getState().changesPanelBeeId).toBeNull();
  });

  test("toggleTheme cycles system → dark → light → system and writes each choice", async () => {
    const { useUIStore, useSettingsStore } = await freshStores();
    const seen: string[] = [];
    for (let i = 0; i < 3; i++) {
      useSettingsStore.getState().toggleTheme();
      seen.push(useUIStore.getState().theme);
    }
    expect(seen).toEqual(["dark", "light", "system"]);
    const written = ipc.invoke.mock.calls
      .filter(([cmd]) => cmd === "save_settings")
      .map(([, args]) => JSON.parse((args as { json: string }).json).theme);
    expect(written).toEqual(["dark", "light", "system"]);
  });
});

describe("settings store workspace actions", () => {
  const ws = (id: string, projectPaths: string[] = []) => ({ id, name: id, projectPaths });

  test("addWorkspace activates only when none is active", async () => {
    const { useSettingsStore } = await freshStores();
    useSettingsStore.getState().addWorkspace(ws("one"));
    useSettingsStore.getState().addWorkspace(ws("two"));
    expect(useSettingsStore.getState().activeWorkspaceId).toBe("one");
    expect(useSettingsStore.getState().workspaces.map((w) => w.id)).toEqual(["one", "two"]);
  });

  test("deleteWorkspace refuses the last workspace without touching the state", async () => {
    const { useSettingsStore } = await freshStores();
    useSettingsStore.getState().addWorkspace(ws("only"));
    const before = useSettingsStore.getState();
    useSettingsStore.getState().deleteWorkspace("only");
    expect(useSettingsStore.getState()).toBe(before);
  });

  test("deleting the active workspace activates the first remaining one", async () => {
    const { useSettingsStore } = await freshStores();
    const s = useSettingsStore.getState();
    s.setWorkspaces([ws("a"), ws("b"), ws("c")]);
    s.setActiveWorkspaceId("b");
    s.deleteWorkspace("b");
    expect(useSettingsStore.getState().activeWorkspaceId).toBe("a");
    s.deleteWorkspace("c");
    expect(useSettingsStore.getState()).toMatchObject({ activeWorkspaceId: "a", workspaces: [ws("a")] });
  });

  test("project paths of a workspace and the open paths have no duplicates", async () => {
    const { useSettingsStore } = await freshStores();
    const s = useSettingsStore.getState();
    s.setWorkspaces([ws("a")]);
    s.addProjectToWorkspace("a", "/x/quab.yml");
    s.addProjectToWorkspace("a", "/x/quab.yml");
    s.addProjectToWorkspace("a", "/y/quab.yml");
    expect(useSettingsStore.getState().workspaces[0].projectPaths).toEqual(["/x/quab.yml", "/y/quab.yml"]);
    s.reorderProjectsInWorkspace("a", ["/y/quab.yml", "/x/quab.yml"]);
    s.removeProjectFromWorkspace("a", "/y/quab.yml");
    expect(useSettingsStore.getState().workspaces[0].projectPaths).toEqual(["/x/quab.yml"]);

    s.addOpenProjectPath("/x/quab.yml");
    s.addOpenProjectPath("/x/quab.yml");
    expect(useSettingsStore.getState().openProjectPaths).toEqual(["/x/quab.yml"]);
    s.removeOpenProjectPath("/x/quab.yml");
    expect(useSettingsStore.getState().openProjectPaths).toEqual([]);
  });
});
