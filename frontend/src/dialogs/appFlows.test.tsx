// The dialogs inside the whole page: a first start, and opening a folder that has no quab.yml.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { App } from "../App";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { QUIET_PAGE_CALLS } from "../testing/fixtures";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const FOLDER = "/home/ana/app";

/** A folder as the core sees it: no quab.yml until one is written. */
function answerCommands(settings: unknown) {
  let written: string | null = null;
  fakeIpc.answers.set("load_settings", () => {
    if (settings === undefined) throw "Config error: Failed to read settings: No such file or directory (os error 2)";
    return JSON.stringify(settings);
  });
  fakeIpc.answers.set("plugin:dialog|open", () => FOLDER);
  fakeIpc.answers.set("detect_project_stack", () => ({
    name: "app",
    bees: [
      { name: "Dev", command: "npm run dev", type: "command" },
      { name: "Docker", command: "docker compose up", type: "command" },
    ],
  }));
  fakeIpc.answers.set("list_project_images", () => []);
  fakeIpc.answers.set("create_quab_config", (args) => {
    written = String(args!.configYaml);
    return null;
  });
  fakeIpc.answers.set("load_quab_config", (args) => {
    if (written === null)
      throw `Config error: Failed to read ${String(args!.path)}: No such file or directory (os error 2)`;
    return {
      name: "app",
      icon: null,
      bees: {
        Dev: { command: "npm run dev", auto_start: true },
        Docker: { command: "docker compose up", auto_start: true },
      },
    };
  });
  for (const cmd of [...QUIET_PAGE_CALLS, "get_bee_status", "spawn_bee"]) fakeIpc.answers.set(cmd, () => null);
  return () => written;
}

beforeEach(() => {
  fakeIpc.reset();
  vi.spyOn(document, "hasFocus").mockReturnValue(false);
});

test("a first start goes through the onboarding, which only a new workspace closes", async () => {
  answerCommands(undefined);
  render(<App />);
  await act(() => settle(40));

  const dialog = screen.getByRole("dialog", { name: "Create your first workspace" });
  fireEvent.keyDown(dialog, { key: "Escape" });
  const field = screen.getByPlaceholderText("e.g., Work, Personal, Side Projects");
  fireEvent.change(field, { target: { value: "Work" } });
  fireEvent.keyDown(field, { key: "Enter" });

  expect(screen.queryByRole("dialog")).toBeNull();
  const { workspaces, activeWorkspaceId } = useSettingsStore.getState();
  expect(workspaces).toEqual([{ id: expect.stringMatching(/^work-\d+$/), name: "Work", projectPaths: [] }]);
  expect(activeWorkspaceId).toBe(workspaces[0].id);
});

test("Ctrl+O on a folder without quab.yml sets it up from the detected stack; Create writes the file and opens the project", async () => {
  const writtenFile = answerCommands({
    workspaces: [{ id: "work", name: "Work", projectPaths: [] }],
    activeWorkspaceId: "work",
  });
  render(<App />);
  await act(() => settle(40));

  fireEvent.keyDown(document.body, { key: "o", code: "KeyO", ctrlKey: true });
  await act(() => settle(40));

  expect(useUIStore.getState().setupProjectDir).toBe(FOLDER);
  expect(screen.getByRole("dialog", { name: "Set up project" })).toBeTruthy();
  expect((screen.getByLabelText("Display name") as HTMLInputElement).value).toBe("app");
  const names = (screen.getAllByPlaceholderText("Name") as HTMLInputElement[]).map((i) => i.value);
  expect(names).toEqual(["Dev", "Docker"]);

  fireEvent.click(screen.getByRole("button", { name: "Create project" }));
  await act(() => settle(40));

  expect(writtenFile()).toBe(
    'name: "app"\n\nbees:\n' +
      '  "Dev":\n    command: "npm run dev"\n    auto_start: true\n    auto_restart: false\n\n' +
      '  "Docker":\n    command: "docker compose up"\n    auto_start: true\n    auto_restart: false\n\n',
  );
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(useProjectStore.getState().projects.get(FOLDER)?.name).toBe("app");
  expect([...useBeeStore.getState().bees.values()].map((b) => b.name)).toEqual(["Dev", "Docker"]);
  expect(useSettingsStore.getState().workspaces[0].projectPaths).toEqual([`${FOLDER}/quab.yml`]);
  expect(screen.getAllByText("Dev").length).toBeGreaterThan(0);
});
