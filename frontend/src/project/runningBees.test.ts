import { act } from "@testing-library/react";
import type { ListedBee } from "../core";
import { terminalConfigFor } from "../app/terminalConfig";
import { removeBeeFromProject } from "../bees/beeActions";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import type { QuabConfig } from "../types/quab";
import { addTerminal, handleQueenBeesSpawned, loadProject } from "./projectLoader";
import { adoptRunningBees, projectOfBeeId, terminalNumberOf } from "./runningBees";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const shopConfig = (): QuabConfig => ({ name: "Shop", bees: { web: { command: "npm run dev" } } });

const listed = (id: string, more: Partial<ListedBee> = {}): ListedBee => ({
  id,
  name: id.slice(id.lastIndexOf("/") + 1),
  command: `run ${id}`,
  workingDir: "/srv/shop",
  status: "running",
  exitCode: null,
  pid: 40,
  group: null,
  type: "command",
  ...more,
});

const bee = (id: string) => useBeeStore.getState().bees.get(id);
const project = (id: string): ProjectRecord => ({
  id,
  name: id,
  path: id,
  configPath: `${id}/quab.yml`,
  config: { name: id, bees: {} },
});

beforeEach(async () => {
  fakeIpc.reset();
  sessionStorage.clear();
  useSettingsStore.setState({ workspaces: [], activeWorkspaceId: null, openProjectPaths: [] });
  useBeeStore.setState({ bees: new Map(), activeBeeId: null });
  useProjectStore.setState({ projects: new Map(), projectOrder: [], activeProjectId: null });
  fakeIpc.answers.set("load_quab_config", () => shopConfig());
  fakeIpc.answers.set("save_settings", () => null);
  await loadProject("/srv/shop/quab.yml");
});

test("a bee's id names its project by the longest open project id it begins with", () => {
  const projects = [project("/srv"), project("/srv/shop"), project("/srv/shop2")];
  expect(projectOfBeeId("/srv/shop/web", projects)?.id).toBe("/srv/shop");
  expect(projectOfBeeId("/srv/x", projects)?.id).toBe("/srv");
  expect(projectOfBeeId("/srv", projects)).toBeUndefined();
  expect(terminalNumberOf("/srv/shop/terminal-12", "/srv/shop")).toBe(12);
  expect(terminalNumberOf("/srv/shop/terminal-x", "/srv/shop")).toBeNull();
  expect(terminalNumberOf("/srv/shop/web", "/srv/shop")).toBeNull();
});

// A page that loads while bees run shows each of them as running where it was: none of the file's
// bees as stopped, and the queen's bees, terminals and the page's own bees still in the sidebar.
test("a page that loads again finds every running bee where it was, in one update, and the bee shown before", async () => {
  sessionStorage.setItem("marplune:shown-bee", "/srv/shop/terminal-3");
  fakeIpc.answers.set("list_bees", () => [
    listed("/srv/shop/web"),
    listed("/srv/shop/terminal-3", { name: "Terminal 3", command: "bash -l" }),
    listed("/srv/shop/Claude-abc", { name: "Claude", type: "agent", status: "crashed", exitCode: 2 }),
    listed("queen/helper-1", { name: "helper", type: "agent", parentBeeId: "/srv/shop/web", projectId: "/elsewhere" }),
    listed("queen/stray-1", { name: "stray", workingDir: "/nowhere", parentBeeId: null, projectId: "/nowhere" }),
    listed("/other/project/bee"),
  ]);
  let updates = 0;
  const stop = useBeeStore.subscribe((state, previous) => {
    if (state.bees !== previous.bees) updates += 1;
  });

  await adoptRunningBees();

  stop();
  expect(updates).toBe(1);
  expect([...useBeeStore.getState().bees.keys()]).toEqual([
    "/srv/shop/web",
    "/srv/shop/terminal-3",
    "/srv/shop/Claude-abc",
    "queen/helper-1",
    "queen/stray-1",
  ]);
  expect(bee("/srv/shop/web")).toMatchObject({ status: "running", configKey: "web" });
  expect(bee("/srv/shop/terminal-3")).toMatchObject({ type: "terminal", name: "Terminal 3", projectId: "/srv/shop" });
  expect(bee("/srv/shop/terminal-3")?.configKey).toBeUndefined();
  expect(bee("/srv/shop/Claude-abc")).toMatchObject({ type: "agent", configKey: null, status: "crashed", exitCode: 2 });
  expect(bee("queen/helper-1")).toMatchObject({ projectId: "/srv/shop", type: "agent", parentBeeId: "/srv/shop/web" });
  expect(bee("queen/stray-1")?.projectId).toBe("queen");
  expect(useBeeStore.getState().activeBeeId).toBe("/srv/shop/terminal-3");
  expect(useProjectStore.getState().activeProjectId).toBe("/srv/shop");

  // The next terminal takes a number no running one has.
  fakeIpc.answers.set("get_user_shell", () => "/bin/bash");
  expect(await addTerminal("/srv/shop", "/srv/shop")).toBe("/srv/shop/terminal-4");
  expect(sessionStorage.getItem("marplune:shown-bee")).toBe("/srv/shop/terminal-4");
});

test("without the core's list the page shows the file's bees alone", async () => {
  await adoptRunningBees();
  expect([...useBeeStore.getState().bees.keys()]).toEqual(["/srv/shop/web"]);
  expect(bee("/srv/shop/web")?.status).toBe("stopped");
});

// A queen bee named like an entry of the file is not that entry: it must not run the entry's
// command, and removing it must not rewrite the file without the entry.
test("a queen bee named like a file entry runs its own command, and its removal leaves the entry", async () => {
  handleQueenBeesSpawned([
    {
      beeId: "queen/web-1",
      name: "web",
      command: "python -m http.server",
      workingDir: "/srv/shop",
    },
  ]);
  expect(bee("queen/web-1")).toMatchObject({ configKey: null, projectId: "/srv/shop" });
  const world = { bees: useBeeStore.getState().bees, projects: useProjectStore.getState().projects, activeBeeId: null };
  expect(terminalConfigFor("queen/web-1", world)?.command).toBe("python -m http.server");

  fakeIpc.answers.set("plugin:dialog|message", () => true);
  fakeIpc.answers.set("kill_bee", () => null);
  await act(() => removeBeeFromProject("queen/web-1"));
  await act(settle);
  expect(bee("queen/web-1")).toBeUndefined();
  expect(fakeIpc.commands()).not.toContain("create_quab_config");
  expect(useProjectStore.getState().projects.get("/srv/shop")?.config).toEqual(shopConfig());
});

// A reload with another workspace active keeps the other workspace's bees: without their projects a
// running bee shows stopped after a switch back, a terminal has no row, and a queen's bee goes to a
// new "Queen" project. Their projects open, hidden, as they were before the reload.
test("a page that loads with another workspace active opens the projects its running bees belong to, hidden", async () => {
  useSettingsStore.setState({
    workspaces: [
      { id: "one", name: "One", projectPaths: ["/srv/shop/quab.yml"] },
      { id: "two", name: "Two", projectPaths: ["/srv/api/quab.yml", "/srv/idle/quab.yml"] },
    ],
    activeWorkspaceId: "one",
  });
  fakeIpc.answers.set("load_quab_config", (args) =>
    args!.path === "/srv/api/quab.yml" ? { name: "Api", bees: { serve: { command: "make serve" } } } : shopConfig(),
  );
  fakeIpc.answers.set("list_bees", () => [
    listed("/srv/api/serve", { startedAt: 1000, orchestrator: true }),
    listed("/srv/api/terminal-2", { name: "Terminal 2", workingDir: "/srv/api" }),
    listed("queen/helper-1", { parentBeeId: "/srv/api/serve", workingDir: "/srv/api" }),
    listed("queen/by-folder-1", { parentBeeId: null, workingDir: "/srv/api/lib" }),
  ]);

  await adoptRunningBees();

  const { projects, activeProjectId } = useProjectStore.getState();
  expect([...projects.keys()]).toEqual(["/srv/shop", "/srv/api"]);
  expect(activeProjectId).toBe("/srv/shop");
  expect(useBeeStore.getState().activeBeeId).toBe("/srv/shop/web");
  expect(useSettingsStore.getState().workspaces[0].projectPaths).toEqual(["/srv/shop/quab.yml"]);
  expect(bee("/srv/api/serve")).toMatchObject({ status: "running", startedAt: 1000, name: "serve (Orchestrator)" });
  expect(bee("/srv/api/terminal-2")).toMatchObject({ type: "terminal", projectId: "/srv/api" });
  expect(bee("queen/helper-1")?.projectId).toBe("/srv/api");
  expect(bee("queen/by-folder-1")?.projectId).toBe("/srv/api");
  expect(fakeIpc.calls.filter((c) => c.cmd === "load_quab_config").map((c) => c.args!.path)).not.toContain(
    "/srv/idle/quab.yml",
  );
});

test("a bee already known takes the core's status and start time, and one already true stays the same record", async () => {
  fakeIpc.answers.set("list_bees", () => [listed("/srv/shop/web", { startedAt: 5000 })]);
  await adoptRunningBees();
  const adopted = bee("/srv/shop/web");
  expect(adopted).toMatchObject({ status: "running", startedAt: 5000, pid: 40 });
  await adoptRunningBees();
  expect(bee("/srv/shop/web")).toBe(adopted);
});
