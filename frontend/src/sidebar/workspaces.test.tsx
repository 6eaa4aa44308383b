import { act, fireEvent, render, screen } from "@testing-library/react";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { iconPath, ProjectIcon } from "./ProjectIcon";
import { switchWorkspace } from "./useWorkspaces";
import { WorkspaceSelector } from "./WorkspaceSelector";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("save_settings", () => null);
});

// A project as loading gives it: its id is its folder.
const openAt = (folder: string) => makeProject(folder, { path: folder });

describe("switchWorkspace", () => {
  test("to a workspace whose projects are all open, nothing stays active and nothing loads", async () => {
    seedStores([openAt("/w/a"), openAt("/w/b")], [makeBee("a/web", { projectId: "/w/a" })]);
    useSettingsStore.setState({
      workspaces: [
        { id: "one", name: "One", projectPaths: ["/w/a/quab.yml"] },
        { id: "two", name: "Two", projectPaths: ["/w/b/quab.yml"] },
      ],
      activeWorkspaceId: "one",
    });
    await switchWorkspace("two");
    expect(useSettingsStore.getState().activeWorkspaceId).toBe("two");
    expect(useProjectStore.getState().activeProjectId).toBeNull();
    expect(useBeeStore.getState().activeBeeId).toBeNull();
    expect(useBeeStore.getState().bees.has("a/web")).toBe(true);
    expect(fakeIpc.commands()).not.toContain("load_quab_config");
  });

  // A project whose file went away stays in the workspace, shown as missing.
  test("loads the projects not yet open in order; the first becomes active and one that fails stays, missing", async () => {
    seedStores([openAt("/w/a")], [makeBee("a/web", { projectId: "/w/a" })]);
    fakeIpc.answers.set("load_quab_config", (args) => {
      if (args!.path === "/gone/quab.yml") throw new Error("Failed to read");
      return { name: "Api", bees: { serve: { command: "make" } } };
    });
    useSettingsStore.setState({
      workspaces: [
        { id: "one", name: "One", projectPaths: ["/w/a/quab.yml"] },
        { id: "two", name: "Two", projectPaths: ["/gone/quab.yml", "/srv/api/quab.yml", "/w/a/quab.yml"] },
      ],
      activeWorkspaceId: "one",
    });
    await switchWorkspace("two");
    expect(fakeIpc.calls.filter((c) => c.cmd === "load_quab_config").map((c) => c.args!.path)).toEqual([
      "/gone/quab.yml",
      "/srv/api/quab.yml",
    ]);
    expect(useProjectStore.getState().activeProjectId).toBe("/srv/api");
    expect(useBeeStore.getState().activeBeeId).toBe("/srv/api/serve");
    expect(useSettingsStore.getState().workspaces[1].projectPaths).toEqual([
      "/gone/quab.yml",
      "/srv/api/quab.yml",
      "/w/a/quab.yml",
    ]);
    expect(useProjectStore.getState().missingProjects.get("/gone/quab.yml")).toBe("Failed to read");
  });

  // A switch loads the other workspace's projects with the bees the core still runs shown running,
  // not stopped.
  test("the projects a switch opens find their running bees, with the core's start time", async () => {
    seedStores([openAt("/w/a")], []);
    fakeIpc.answers.set("load_quab_config", () => ({ name: "Api", bees: { serve: { command: "make" } } }));
    fakeIpc.answers.set("list_bees", () => [
      {
        id: "/srv/api/serve",
        name: "serve",
        command: "make",
        workingDir: "/srv/api",
        status: "running",
        exitCode: null,
        pid: 7,
        group: null,
        type: "command",
        startedAt: 1234,
        orchestrator: true,
      },
      {
        id: "/srv/api/terminal-2",
        name: "Terminal 2",
        command: "bash -l",
        workingDir: "/srv/api",
        status: "running",
        exitCode: null,
        pid: 8,
        group: null,
        type: "command",
        startedAt: 99,
      },
    ]);
    useSettingsStore.setState({
      workspaces: [
        { id: "one", name: "One", projectPaths: ["/w/a/quab.yml"] },
        { id: "two", name: "Two", projectPaths: ["/srv/api/quab.yml"] },
      ],
      activeWorkspaceId: "one",
    });
    await switchWorkspace("two");
    const bees = useBeeStore.getState().bees;
    expect(bees.get("/srv/api/serve")).toMatchObject({
      status: "running",
      startedAt: 1234,
      name: "serve (Orchestrator)",
    });
    expect(bees.get("/srv/api/terminal-2")).toMatchObject({ type: "terminal", status: "running", startedAt: 99 });
  });

  test("an unknown id changes nothing", async () => {
    seedStores([makeProject("a")], [makeBee("a/web", { projectId: "a" })]);
    useSettingsStore.setState({ workspaces: [{ id: "one", name: "One", projectPaths: [] }], activeWorkspaceId: "one" });
    await switchWorkspace("nope");
    expect(useSettingsStore.getState().activeWorkspaceId).toBe("one");
    expect(useBeeStore.getState().activeBeeId).toBe("a/web");
  });
});

describe("WorkspaceSelector", () => {
  const open = () => fireEvent.click(screen.getByRole("button", { expanded: false }));

  test("is hidden without workspaces", () => {
    const { container } = render(<WorkspaceSelector />);
    expect(container.innerHTML).toBe("");
  });

  test("lists the workspaces with their project counts; delete only when more than one exists", () => {
    useSettingsStore.setState({
      workspaces: [{ id: "w", name: "Work", projectPaths: ["/a/quab.yml"] }],
      activeWorkspaceId: "w",
    });
    render(<WorkspaceSelector />);
    open();
    expect(screen.getByRole("menuitemradio", { checked: true }).textContent).toBe("Work1");
    expect(screen.queryByText("Delete workspace...")).toBeNull();
    fireEvent.click(screen.getByText("Rename workspace..."));
    expect(useUIStore.getState().workspaceManageModal).toEqual({ mode: "rename", workspaceId: "w" });
    expect(screen.queryByRole("menu")).toBeNull();

    act(() =>
      useSettingsStore.setState({
        workspaces: [...useSettingsStore.getState().workspaces, { id: "x", name: "Side", projectPaths: [] }],
      }),
    );
    open();
    fireEvent.click(screen.getByText("Delete workspace..."));
    expect(useUIStore.getState().workspaceManageModal).toEqual({ mode: "delete", workspaceId: "w" });
  });

  test("a press outside closes the list", () => {
    useSettingsStore.setState({ workspaces: [{ id: "w", name: "Work", projectPaths: [] }], activeWorkspaceId: "w" });
    render(<WorkspaceSelector />);
    open();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("ProjectIcon", () => {
  test.each([
    ["/abs/logo.png", "/abs/logo.png"],
    ["C:\\img\\logo.png", "C:\\img\\logo.png"],
    ["\\\\share\\logo.png", "\\\\share\\logo.png"],
    ["assets/logo.png", "/w/p/assets/logo.png"],
  ])("icon %j is read from %j", (icon, path) => {
    expect(iconPath("/w/p", icon)).toBe(path);
  });

  test("shows the read picture, and the status hexagon when the read fails", async () => {
    fakeIpc.answers.set("read_image_base64", () => "data:image/png;base64,AAAA");
    const project = makeProject("p", { config: { name: "P", icon: "logo.png", bees: {} } });
    const { container, rerender } = render(<ProjectIcon project={project} runningCount={0} />);
    await act(() => settle());
    expect(container.querySelector("img")!.getAttribute("src")).toBe("data:image/png;base64,AAAA");

    fakeIpc.answers.set("read_image_base64", () => {
      throw new Error("not an image");
    });
    rerender(<ProjectIcon project={{ ...project, config: { ...project.config, icon: "bad.png" } }} runningCount={2} />);
    await act(() => settle());
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector('[data-status="running"]')).toBeTruthy();
  });
});
