import { act, render } from "@testing-library/react";
import { StrictMode } from "react";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import type { QuabConfig } from "../types/quab";
import { addTerminal, handleQueenBeesSpawned, loadProject, terminalCommand } from "./projectLoader";
import { folderContains, placeQueenBee } from "./queenPlacement";
import { useProjectLoader } from "./useProjectLoader";
import { writeProjectConfig } from "./writeProjectFile";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const shop: QuabConfig = {
  name: "Shop",
  bees: {
    web: { command: "npm run dev", auto_start: true, group: "front" },
    claude: { command: "claude", type: "agent", working_dir: "/srv/other" },
    sh: { command: "bash", type: "terminal" },
  },
};

beforeEach(() => {
  fakeIpc.reset();
});

const beeIds = () => [...useBeeStore.getState().bees.keys()];
const bee = (id: string) => useBeeStore.getState().bees.get(id)!;
const project = (id: string, path: string, name = id): ProjectRecord => ({
  id,
  name,
  path,
  configPath: `${path}/quab.yml`,
  config: { name, bees: {} },
});

describe("loadProject", () => {
  test("adds the project, one stopped bee per entry and remembers the path", async () => {
    fakeIpc.answers.set("load_quab_config", () => shop);
    useSettingsStore.setState({ workspaces: [{ id: "w", name: "W", projectPaths: [] }], activeWorkspaceId: "w" });

    const id = await loadProject("/home/ana/my shop/quab.yml");

    expect(id).toBe("/home/ana/my_shop");
    expect(fakeIpc.calls[0]).toEqual({ cmd: "load_quab_config", args: { path: "/home/ana/my shop/quab.yml" } });
    const p = useProjectStore.getState().projects.get(id!)!;
    expect(p).toMatchObject({ name: "Shop", path: "/home/ana/my shop", configPath: "/home/ana/my shop/quab.yml" });
    expect(beeIds()).toEqual(["/home/ana/my_shop/web", "/home/ana/my_shop/claude", "/home/ana/my_shop/sh"]);
    expect(bee("/home/ana/my_shop/web")).toEqual({
      id: "/home/ana/my_shop/web",
      name: "web",
      configKey: "web",
      command: "npm run dev",
      workingDir: "/home/ana/my shop",
      status: "stopped",
      exitCode: null,
      pid: null,
      group: "front",
      type: "command",
      projectId: id,
      startedAt: null,
    });
    expect(bee("/home/ana/my_shop/claude")).toMatchObject({ type: "agent", workingDir: "/srv/other" });
    // Only "agent" is special: a configured "terminal" is a command.
    expect(bee("/home/ana/my_shop/sh").type).toBe("command");
    expect(useSettingsStore.getState().openProjectPaths).toEqual(["/home/ana/my shop/quab.yml"]);
    expect(useSettingsStore.getState().workspaces[0].projectPaths).toEqual(["/home/ana/my shop/quab.yml"]);
    expect(fakeIpc.commands()).not.toContain("spawn_bee");
  });

  test("loading again keeps one entry in its place with freshly stopped bees", async () => {
    useProjectStore.getState().addProject(project("first", "/first"));
    fakeIpc.answers.set("load_quab_config", () => shop);
    const id = (await loadProject("/p/quab.yml"))!;
    useProjectStore.getState().addProject(project("last", "/last"));
    useBeeStore.getState().updateBeeStatus(`${id}/web`, "running");
    useBeeStore.getState().addBee({ ...bee(`${id}/web`), id: `${id}/terminal-9`, type: "terminal" });

    fakeIpc.answers.set("load_quab_config", () => ({ name: "Shop 2", bees: { web: { command: "x" } } }));
    await loadProject("/p/quab.yml");

    expect(useProjectStore.getState().projectOrder).toEqual(["first", id, "last"]);
    expect(useProjectStore.getState().projects.get(id)!.name).toBe("Shop 2");
    expect(beeIds()).toEqual([`${id}/web`]);
    expect(bee(`${id}/web`).status).toBe("stopped");
    expect(useSettingsStore.getState().openProjectPaths).toEqual(["/p/quab.yml"]);
  });

  test("a folder whose last separator is a backslash keeps the whole path", async () => {
    fakeIpc.answers.set("load_quab_config", () => ({ name: "W", bees: {} }));
    expect(await loadProject("C:\\work\\shop\\quab.yml")).toBe("C:_work_shop_quab_yml");
    expect(useProjectStore.getState().projects.get("C:_work_shop_quab_yml")!.path).toBe("C:\\work\\shop\\quab.yml");
  });

  test("a failed load changes nothing and gives nothing", async () => {
    fakeIpc.answers.set("load_quab_config", () => {
      throw new Error("Config error: Failed to parse YAML: missing field `name`");
    });
    expect(await loadProject("/p/quab.yml")).toBeUndefined();
    expect(useProjectStore.getState().projects.size).toBe(0);
    expect(useSettingsStore.getState().openProjectPaths).toEqual([]);
  });

  test("two names that sanitise alike become two bees", async () => {
    fakeIpc.answers.set("load_quab_config", () => ({
      name: "P",
      bees: { "web server": { command: "a" }, web_server: { command: "b" } },
    }));
    await loadProject("/p/quab.yml");
    expect(beeIds()).toEqual(["/p/web_server", "/p/web_server-2"]);
    expect(bee("/p/web_server-2")).toMatchObject({ configKey: "web_server", command: "b" });
  });
});

describe("addTerminal", () => {
  test.each([
    ["/bin/bash", "/bin/bash -l"],
    ["/usr/bin/zsh", "/usr/bin/zsh -l"],
    ["/home/ana/cmdtools/fish", "/home/ana/cmdtools/fish -l"],
    ["C:\\Windows\\System32\\cmd.exe", "C:\\Windows\\System32\\cmd.exe"],
    ["C:\\Program Files\\PowerShell\\7\\pwsh.exe", "C:\\Program Files\\PowerShell\\7\\pwsh.exe"],
    ["powershell.exe", "powershell.exe"],
  ])("the shell %s runs as %s", (shell, command) => {
    expect(terminalCommand(shell)).toBe(command);
  });

  test("numbers terminals page-wide, asks for the shell once and shows the new one", async () => {
    fakeIpc.answers.set("get_user_shell", () => "/bin/bash");
    useProjectStore.getState().addProject(project("p", "/p"));
    useProjectStore.getState().addProject(project("q", "/q"));

    const [a, b] = await Promise.all([addTerminal("p", "/p"), addTerminal("q", "/q/sub")]);

    const n = Number(a.split("terminal-")[1]);
    expect(a).toBe(`p/terminal-${n}`);
    expect(b).toBe(`q/terminal-${n + 1}`);
    expect(bee(b)).toMatchObject({
      name: `Terminal ${n + 1}`,
      command: "/bin/bash -l",
      workingDir: "/q/sub",
      status: "stopped",
      type: "terminal",
      projectId: "q",
      group: null,
    });
    expect(fakeIpc.commands().filter((c) => c === "get_user_shell").length).toBeLessThanOrEqual(1);
    expect(useProjectStore.getState().activeProjectId).toBe("q");
    expect(useBeeStore.getState().activeBeeId).toBe(b);
  });
});

describe("queen placement", () => {
  const projects = [project("outer", "/w/app"), project("inner", "/w/app/api"), project("twin", "/w/app/api")];

  test.each([
    ["the nested, longer folder wins", "/w/app/api/src", "inner"],
    ["the folder itself counts", "/w/app", "outer"],
    ["only a path boundary counts", "/w/app2/x", "queen"],
    ["no working folder goes to Queen", "", "queen"],
    ["a folder outside every project goes to Queen", "/elsewhere", "queen"],
  ])("%s", (_what, dir, expected) => {
    expect(placeQueenBee(projects, dir, undefined)).toBe(expected);
  });

  test("the parent's project beats the folder", () => {
    expect(placeQueenBee(projects, "/w/app/api", "outer")).toBe("outer");
  });

  test.each([
    ["/", "/x", true],
    ["/w/app/", "/w/app/x", true],
    ["/w/app", "/w/apple", false],
    ["C:\\w\\app", "C:\\w\\app\\x", true],
    ["", "/x", false],
  ])("folder %s holds %s: %s", (folder, dir, expected) => {
    expect(folderContains(folder, dir)).toBe(expected);
  });
});

describe("the project and queen listeners", () => {
  function Loader() {
    useProjectLoader();
    return null;
  }

  async function mountTwice() {
    const view = render(
      <StrictMode>
        <Loader />
        <Loader />
      </StrictMode>,
    );
    await act(() => settle());
    return view;
  }

  const spawned = (over: Record<string, unknown> = {}) => ({
    beeId: "queen/worker-1",
    name: "worker",
    command: "claude",
    workingDir: "/w/app/api/src",
    status: "running",
    pid: 42,
    type: "agent",
    projectId: "ignored",
    ...over,
  });

  test("each mounted user listens once per event and stops when it unmounts", async () => {
    const view = await mountTwice();
    for (const event of ["config:reloaded", "queen:bee-spawned", "queen:promote-orchestrator", "queen:bee-killed"]) {
      expect(fakeIpc.listeners.get(event)).toHaveLength(2);
    }
    view.unmount();
    expect(fakeIpc.listeners.get("queen:bee-spawned")).toHaveLength(0);
  });

  test("a queen bee lands in its project, once, however many users hear it", async () => {
    useProjectStore.getState().addProject(project("outer", "/w/app"));
    useProjectStore.getState().addProject(project("inner", "/w/app/api"));
    await mountTwice();

    fakeIpc.fire("queen:bee-spawned", spawned());

    expect(beeIds()).toEqual(["queen/worker-1"]);
    expect(bee("queen/worker-1")).toMatchObject({
      projectId: "inner",
      status: "running",
      type: "agent",
      pid: 42,
      group: null,
      exitCode: null,
    });
    expect(bee("queen/worker-1").startedAt).toEqual(expect.any(Number));
    expect(bee("queen/worker-1").configKey).toBeNull();
  });

  test("a bee without parent or folder goes to the Queen project, which is made once", async () => {
    await mountTwice();
    fakeIpc.fire("queen:bee-spawned", spawned({ beeId: "queen/a", workingDir: null, type: "command", status: null }));
    fakeIpc.fire("queen:bee-spawned", spawned({ beeId: "queen/b", workingDir: null, parentBeeId: "queen/gone" }));
    // The second event of the burst waits for the next frame.
    await new Promise(requestAnimationFrame);

    const { projects, projectOrder } = useProjectStore.getState();
    expect(projectOrder).toEqual(["queen"]);
    expect(projects.get("queen")).toEqual({
      id: "queen",
      name: "Queen",
      path: "",
      configPath: "",
      config: { name: "Queen", bees: {} },
    });
    expect(bee("queen/a")).toMatchObject({ projectId: "queen", type: "command", status: "running" });
    expect(bee("queen/b")).toMatchObject({ projectId: "queen", parentBeeId: "queen/gone" });
    expect(useSettingsStore.getState().openProjectPaths).toEqual([]);
  });

  test("a sub-agent follows its parent's project", async () => {
    useProjectStore.getState().addProject(project("outer", "/w/app"));
    useProjectStore.getState().addProject(project("other", "/srv"));
    await mountTwice();
    handleQueenBeesSpawned([spawned({ beeId: "queen/parent", workingDir: "/srv/x" })]);
    fakeIpc.fire(
      "queen:bee-spawned",
      spawned({ beeId: "queen/child", parentBeeId: "queen/parent", workingDir: "/w/app" }),
    );
    expect(bee("queen/child").projectId).toBe("other");
  });

  test("spawns that follow one another in a burst are one store update, kept in order with the events between them", async () => {
    useProjectStore.getState().addProject(project("other", "/srv"));
    render(<Loader />);
    await act(() => settle());
    let updates = 0;
    const stop = useBeeStore.subscribe((state, previous) => {
      if (state.bees !== previous.bees) updates += 1;
    });
    fakeIpc.fire("queen:bee-spawned", spawned({ beeId: "queen/first" }));
    fakeIpc.fire("queen:bee-spawned", spawned({ beeId: "queen/parent", workingDir: "/srv/x" }));
    fakeIpc.fire("queen:bee-spawned", spawned({ beeId: "queen/child", parentBeeId: "queen/parent", workingDir: "/w" }));
    fakeIpc.fire("queen:bee-killed", { beeId: "queen/first" });
    fakeIpc.fire("queen:bee-spawned", spawned({ beeId: "queen/first" }));
    fakeIpc.fire("queen:bee-spawned", spawned({ beeId: "queen/last" }));
    await new Promise(requestAnimationFrame);
    stop();

    // The first at once; then the two spawns, the kill, and the two spawns after it.
    expect(updates).toBe(4);
    expect(beeIds()).toEqual(["queen/parent", "queen/child", "queen/first", "queen/last"]);
    expect(bee("queen/child").projectId).toBe("other");
  });

  test("promotion adds the suffix once and counts as a manual rename", async () => {
    await mountTwice();
    useBeeStore.getState().addBee({ ...(spawned() as unknown as BeeRecord), id: "queen/w", name: "worker" });
    fakeIpc.fire("queen:promote-orchestrator", { beeId: "queen/w" });
    fakeIpc.fire("queen:promote-orchestrator", { beeId: "queen/w" });
    fakeIpc.fire("queen:promote-orchestrator", { beeId: "queen/unknown" });
    expect(bee("queen/w")).toMatchObject({ name: "worker (Orchestrator)", renamedManually: true });
    expect(beeIds()).toEqual(["queen/w"]);
  });

  test("a killed queen bee leaves the list", async () => {
    await mountTwice();
    handleQueenBeesSpawned([spawned({ beeId: "queen/k" })]);
    fakeIpc.fire("queen:bee-killed", { beeId: "queen/k" });
    expect(beeIds()).toEqual([]);
  });

  test("a reloaded file replaces the config of the first project with its name only", async () => {
    useProjectStore.getState().addProject(project("a", "/a", "Same"));
    useProjectStore.getState().addProject(project("b", "/b", "Same"));
    useBeeStore.getState().addBee({ ...(spawned() as unknown as BeeRecord), id: "a/web", projectId: "a" });
    await mountTwice();
    const reloaded = { name: "Same", icon: null, bees: { api: { command: "go run ." } } };
    fakeIpc.fire("config:reloaded", reloaded);
    const { projects } = useProjectStore.getState();
    expect(projects.get("a")!.config).toEqual(reloaded);
    expect(projects.get("b")!.config).toEqual({ name: "Same", bees: {} });
    expect(beeIds()).toEqual(["a/web"]);
  });
});

test("writing a project file stores the config, then rewrites the whole file; a failed write is ignored", async () => {
  useProjectStore.getState().addProject(project("p", "/p", "P"));
  fakeIpc.answers.set("create_quab_config", () => {
    throw new Error("Io error: read-only file system");
  });
  const config = { name: "P", bees: { web: { command: "npm start" } } };
  await writeProjectConfig("p", config);
  expect(useProjectStore.getState().projects.get("p")!.config).toBe(config);
  expect(fakeIpc.calls).toEqual([
    {
      cmd: "create_quab_config",
      args: {
        path: "/p/quab.yml",
        configYaml:
          'name: "P"\n\nbees:\n  "web":\n    command: "npm start"\n    auto_start: false\n    auto_restart: false\n\n',
      },
    },
  ]);
});
