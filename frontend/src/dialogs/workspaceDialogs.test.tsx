import { act, fireEvent, render, screen } from "@testing-library/react";
import { fakeIpc } from "../testing/fakeIpc";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore, type WorkspaceRecord } from "../stores/settingsStore";
import { useUIStore, type WorkspaceManageMode } from "../stores/uiStore";
import { makeWorkspaceId } from "../sidebar/useWorkspaces";
import { WorkspaceManageDialog } from "./WorkspaceManageDialog";
import { WorkspaceOnboarding } from "./WorkspaceOnboarding";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const NOW = 1767322800123;
const work: WorkspaceRecord = { id: "work", name: "Work", projectPaths: ["/srv/a/quab.yml"] };
const home: WorkspaceRecord = { id: "home", name: "Home", projectPaths: [] };

const settings = () => useSettingsStore.getState();

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  fakeIpc.reset();
  fakeIpc.answers.set("save_settings", () => null);
  useSettingsStore.setState({ workspaces: [], activeWorkspaceId: null });
  useUIStore.setState({ workspaceOnboardingOpen: false, workspaceManageModal: null });
  // Something is selected, so that switching to a new workspace visibly clears it.
  useBeeStore.setState({ bees: new Map(), activeBeeId: "/srv/a/web", showProjectSettings: true });
  useProjectStore.setState({ projects: new Map(), projectOrder: [], activeProjectId: "/srv/a" });
});
afterEach(() => vi.useRealTimers());

const nothingSelected = () => {
  expect(useBeeStore.getState().activeBeeId).toBeNull();
  expect(useBeeStore.getState().showProjectSettings).toBe(false);
  expect(useProjectStore.getState().activeProjectId).toBeNull();
};

test.each([
  ["Client A", `client-a-${NOW}`],
  ["  My \t Work ", `-my-work--${NOW}`],
  ["Ops/Infra #2", `opsinfra-2-${NOW}`],
  ["Café", `caf-${NOW}`],
  ["日本語", `-${NOW}`],
])("makeWorkspaceId(%j) is %j", (name, id) => {
  expect(makeWorkspaceId(name)).toBe(id);
});

describe("onboarding", () => {
  const field = () => screen.getByPlaceholderText("e.g., Work, Personal, Side Projects");
  const button = () => screen.getByRole("button", { name: "Create workspace" });

  test("creates the first workspace from the trimmed name, makes it active and closes", () => {
    useUIStore.getState().openWorkspaceOnboarding();
    render(<WorkspaceOnboarding />);
    expect(screen.getByText("Create your first workspace")).toBeTruthy();
    expect(document.activeElement).toBe(field());
    expect(button().hasAttribute("disabled")).toBe(true);

    fireEvent.change(field(), { target: { value: "  Client A " } });
    fireEvent.keyDown(field(), { key: "Enter" });

    expect(settings().workspaces).toEqual([{ id: `client-a-${NOW}`, name: "Client A", projectPaths: [] }]);
    expect(settings().activeWorkspaceId).toBe(`client-a-${NOW}`);
    nothingSelected();
    expect(useUIStore.getState().workspaceOnboardingOpen).toBe(false);
  });

  test("cannot be dismissed: Escape, the backdrop and Enter on a blank name leave it open", () => {
    useUIStore.getState().openWorkspaceOnboarding();
    render(<WorkspaceOnboarding />);
    fireEvent.keyDown(field(), { key: "Escape" });
    fireEvent.mouseDown(screen.getByRole("dialog").parentElement!);
    fireEvent.change(field(), { target: { value: "   " } });
    fireEvent.keyDown(field(), { key: "Enter" });
    fireEvent.click(button());
    expect(screen.queryByRole("button", { name: /cancel/i })).toBeNull();
    expect(settings().workspaces).toEqual([]);
    expect(useUIStore.getState().workspaceOnboardingOpen).toBe(true);
  });
});

describe("manage dialog", () => {
  const open = (mode: WorkspaceManageMode, workspaceId?: string) => {
    render(<WorkspaceManageDialog />);
    act(() => useUIStore.getState().openWorkspaceManage(mode, workspaceId));
  };
  const field = () => screen.getByPlaceholderText("Workspace name") as HTMLInputElement;
  const action = (name: string) => screen.getByRole("button", { name });
  const isOpen = () => useUIStore.getState().workspaceManageModal !== null;

  test.each([
    ["create", undefined, "Create workspace", "Create", ""],
    ["rename", "work", "Rename workspace", "Rename", "Work"],
  ] as const)("%s: a blank name does nothing and keeps the dialog", (mode, id, title, button, initial) => {
    useSettingsStore.setState({ workspaces: [work], activeWorkspaceId: "work" });
    open(mode, id);
    expect(screen.getByText(title)).toBeTruthy();
    expect(field().value).toBe(initial);
    expect(document.activeElement).toBe(field());
    fireEvent.change(field(), { target: { value: "  " } });
    expect(action(button).hasAttribute("disabled")).toBe(true);
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(isOpen()).toBe(true);
    expect(settings().workspaces).toEqual([work]);
  });

  test("create adds the workspace, switches to it empty-handed and closes", () => {
    useSettingsStore.setState({ workspaces: [work], activeWorkspaceId: "work" });
    open("create");
    fireEvent.change(field(), { target: { value: " Side " } });
    fireEvent.click(action("Create"));
    expect(settings().workspaces).toEqual([work, { id: `side-${NOW}`, name: "Side", projectPaths: [] }]);
    expect(settings().activeWorkspaceId).toBe(`side-${NOW}`);
    nothingSelected();
    expect(isOpen()).toBe(false);
  });

  test("rename changes only the name and leaves the selection alone", () => {
    useSettingsStore.setState({ workspaces: [work, home], activeWorkspaceId: "work" });
    open("rename", "work");
    fireEvent.change(field(), { target: { value: " Day job " } });
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(settings().workspaces).toEqual([{ ...work, name: "Day job" }, home]);
    expect(useBeeStore.getState().activeBeeId).toBe("/srv/a/web");
    expect(isOpen()).toBe(false);
  });

  test.each([
    ["the active one of two: removed, the first remaining becomes active", [work, home], "work", [home], "home"],
    ["another one: removed, the active one stays", [work, home], "home", [work], "work"],
    ["the only one: refused, nothing changes", [work], "work", [work], "work"],
  ])("delete %s; the dialog closes", (_name, before, deleted, after, active) => {
    useSettingsStore.setState({ workspaces: before, activeWorkspaceId: "work" });
    open("delete", deleted);
    expect(screen.getByText("Are you sure? Projects won't be deleted, just ungrouped.")).toBeTruthy();
    expect(screen.queryByPlaceholderText("Workspace name")).toBeNull();
    const button = action("Delete");
    expect(button.className).toContain("danger");
    expect(button.hasAttribute("disabled")).toBe(false);
    fireEvent.click(button);
    expect(settings().workspaces).toEqual(after);
    expect(settings().activeWorkspaceId).toBe(active);
    expect(isOpen()).toBe(false);
  });

  test("Escape in the name field, Cancel and the close cross close without a change", () => {
    useSettingsStore.setState({ workspaces: [work], activeWorkspaceId: "work" });
    render(<WorkspaceManageDialog />);
    for (const close of [
      () => fireEvent.keyDown(field(), { key: "Escape" }),
      () => fireEvent.click(screen.getAllByRole("button", { name: "Cancel" })[0]),
      () => fireEvent.click(screen.getAllByRole("button", { name: "Cancel" })[1]),
    ]) {
      act(() => useUIStore.getState().openWorkspaceManage("rename", "work"));
      fireEvent.change(field(), { target: { value: "Changed" } });
      close();
      expect(isOpen()).toBe(false);
      expect(screen.queryByRole("dialog")).toBeNull();
    }
    expect(settings().workspaces).toEqual([work]);
  });

  test("opened again, the form starts afresh", () => {
    useSettingsStore.setState({ workspaces: [work], activeWorkspaceId: "work" });
    open("create");
    fireEvent.change(field(), { target: { value: "Half typed" } });
    act(() => useUIStore.getState().closeWorkspaceManage());
    act(() => useUIStore.getState().openWorkspaceManage("create"));
    expect(field().value).toBe("");
  });
});
