import { act, fireEvent, render, screen } from "@testing-library/react";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { DialogLayer } from "./DialogLayer";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const DIR = "/srv/shop";
const ui = () => useUIStore.getState();

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("save_settings", () => null);
});

test("each dialog shows while its field is set; the add dialog only for an open project", () => {
  render(<DialogLayer />);
  expect(screen.queryByRole("dialog")).toBeNull();

  act(() => ui().openAddCommand(DIR, "command"));
  expect(screen.queryByRole("dialog")).toBeNull();
  act(() =>
    useProjectStore.getState().addProject({
      id: DIR,
      name: "Shop",
      path: DIR,
      configPath: `${DIR}/quab.yml`,
      config: { name: "Shop", bees: {} },
    }),
  );
  expect(screen.getByRole("dialog", { name: "Add command" })).toBeTruthy();
  fireEvent.click(screen.getAllByRole("button", { name: "Cancel" })[0]);
  expect(ui().addCommandModal).toBeNull();

  act(() => ui().openWorkspaceOnboarding());
  expect(screen.getByRole("dialog", { name: "Create your first workspace" })).toBeTruthy();
  act(() => ui().closeWorkspaceOnboarding());

  act(() => ui().openWorkspaceManage("create"));
  expect(screen.getByRole("dialog", { name: "Create workspace" })).toBeTruthy();
});

test("the set-up dialog's Create closes it and loads the new file; its cancel only closes it", async () => {
  // The folder's quab.yml as the core would see it.
  let written: string | null = null;
  fakeIpc.answers.set("detect_project_stack", () => ({
    name: "shop",
    bees: [{ name: "Dev", command: "npm run dev", type: "command" }],
  }));
  fakeIpc.answers.set("list_project_images", () => []);
  fakeIpc.answers.set("create_quab_config", (args) => {
    written = String(args!.configYaml);
    return null;
  });
  fakeIpc.answers.set("load_quab_config", () => {
    if (written === null) throw `Config error: Failed to read ${DIR}/quab.yml: No such file or directory (os error 2)`;
    return { name: "shop", icon: null, bees: { Dev: { command: "npm run dev", auto_start: true } } };
  });
  render(<DialogLayer />);

  act(() => ui().openSetupProject(DIR));
  await act(settle);
  fireEvent.click(screen.getAllByRole("button", { name: "Cancel" })[0]);
  expect(ui().setupProjectDir).toBeNull();
  expect(written).toBeNull();

  act(() => ui().openSetupProject(DIR));
  await act(settle);
  fireEvent.click(screen.getByRole("button", { name: "Create project" }));
  await act(settle);

  expect(ui().setupProjectDir).toBeNull();
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(written).toContain('  "Dev":\n    command: "npm run dev"\n    auto_start: true\n');
  expect(useProjectStore.getState().projects.get(DIR)).toMatchObject({ name: "shop", configPath: `${DIR}/quab.yml` });
  expect([...useBeeStore.getState().bees.keys()]).toEqual([`${DIR}/Dev`]);
  expect(useSettingsStore.getState().openProjectPaths).toEqual([`${DIR}/quab.yml`]);
});
