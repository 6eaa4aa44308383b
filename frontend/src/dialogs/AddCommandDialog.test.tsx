import { act, fireEvent, render, screen } from "@testing-library/react";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore, type ProjectRecord } from "../stores/projectStore";
import { useSettingsStore, type AgentTool } from "../stores/settingsStore";
import type { AddCommandType } from "../stores/uiStore";
import type { QuabConfig } from "../types/quab";
import { AddCommandDialog } from "./AddCommandDialog";
import { AUTO_START_DELAY_MS } from "./submitAddCommand";
import { terminalConfigFor } from "../app/terminalConfig";
import { removeBeeFromProject } from "../bees/beeActions";
import { useStartRequests } from "../terminal/startRequests";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const NOW = new Date("2026-01-02T03:04:05.678Z").getTime();

const shopConfig = (): QuabConfig => ({
  name: "Shop",
  bees: {
    Vite: { command: "npx vite", auto_start: true },
    "Vite 2": { command: "npx vite --port 5174" },
  },
});

const shop = (config: QuabConfig = shopConfig()): ProjectRecord => ({
  id: "/srv/shop",
  name: "Shop",
  path: "/srv/shop",
  configPath: "/srv/shop/quab.yml",
  config,
});

const onClose = vi.fn();

function open(type: AddCommandType, project = shop()) {
  useProjectStore.getState().addProject(project);
  return render(<AddCommandDialog project={project} type={type} onClose={onClose} />);
}

const field = (placeholder: string) => screen.getByPlaceholderText(placeholder) as HTMLInputElement;
const type = (placeholder: string, value: string) => fireEvent.change(field(placeholder), { target: { value } });
const commandField = () => field("e.g., npm run dev");
const submitButton = (label = "Add command") =>
  screen.getAllByRole("button", { name: label }).find((b) => b.className.includes("primary"))!;
const dialog = () => screen.getByRole("dialog");
const writes = () => fakeIpc.calls.filter((c) => c.cmd === "create_quab_config");
const writtenYaml = () => String(writes()[0].args!.configYaml);
const onlyBee = () => {
  const bees = [...useBeeStore.getState().bees.values()];
  expect(bees).toHaveLength(1);
  return bees[0];
};
const storedConfig = () => useProjectStore.getState().projects.get("/srv/shop")!.config;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  fakeIpc.reset();
  fakeIpc.answers.set("create_quab_config", () => null);
  fakeIpc.answers.set("save_settings", () => null);
  onClose.mockReset();
});
afterEach(() => vi.useRealTimers());

describe("adding a command", () => {
  test("a duplicate name is warned about only while saving to quab.yml, and is saved as the first free 'Name n'", async () => {
    open("command");
    type("e.g., Vite, Queue, Logs", " Vite ");
    fireEvent.change(commandField(), { target: { value: " npm run dev " } });
    const warning = "A bee with this name already exists in quab.yml";
    expect(screen.getByText(warning)).toBeTruthy();
    expect(field("e.g., Vite, Queue, Logs").className).toContain("invalid");

    fireEvent.click(screen.getByLabelText(/Store locally only/));
    expect(screen.queryByText(warning)).toBeNull();
    fireEvent.click(screen.getByLabelText(/Save to quab.yml/));
    expect(screen.getByText(warning)).toBeTruthy();

    fireEvent.click(submitButton());
    await act(settle);

    const bee = onlyBee();
    expect(bee).toEqual({
      id: `/srv/shop/Vite_3-${NOW.toString(36)}`,
      name: "Vite 3",
      configKey: "Vite 3",
      command: "npm run dev",
      workingDir: "/srv/shop",
      status: "stopped",
      exitCode: null,
      pid: null,
      group: null,
      type: "command",
      projectId: "/srv/shop",
      startedAt: null,
    });
    expect(Object.keys(storedConfig().bees)).toEqual(["Vite", "Vite 2", "Vite 3"]);
    expect(storedConfig().bees["Vite 3"]).toEqual({ command: "npm run dev", auto_start: true, auto_restart: false });
    expect(writes()).toHaveLength(1);
    expect(writes()[0].args).toMatchObject({ path: "/srv/shop/quab.yml" });
    expect(writtenYaml()).toContain('  "Vite 3":\n    command: "npm run dev"\n    auto_start: true\n');
    expect(useBeeStore.getState().activeBeeId).toBe(bee.id);
    expect(useProjectStore.getState().activeProjectId).toBe("/srv/shop");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  // A local bee never takes the configuration key of the file's entry of the same name: its view
  // would run the file's command, and removing it would delete that entry from quab.yml.
  test("stored locally only under a name the file uses, the bee stands for no entry of the file", async () => {
    open("command");
    type("e.g., Vite, Queue, Logs", "Vite");
    fireEvent.change(commandField(), { target: { value: "npm run dev" } });
    fireEvent.click(screen.getByLabelText(/Store locally only/));
    fireEvent.click(submitButton());
    await act(settle);

    // Not renamed either: the name only has to be unique among the file's keys when it goes there.
    const bee = onlyBee();
    expect(bee).toMatchObject({ name: "Vite", configKey: null, command: "npm run dev" });
    expect(writes()).toEqual([]);
    expect(storedConfig()).toEqual(shopConfig());
    const world = {
      bees: useBeeStore.getState().bees,
      projects: useProjectStore.getState().projects,
      activeBeeId: bee.id,
    };
    expect(terminalConfigFor(bee.id, world)).toMatchObject({ command: "npm run dev", auto_start: false });

    fakeIpc.answers.set("plugin:dialog|message", () => true);
    fakeIpc.answers.set("kill_bee", () => null);
    await act(() => removeBeeFromProject(bee.id));
    expect(useBeeStore.getState().bees.size).toBe(0);
    expect(writes()).toEqual([]);
    expect(storedConfig()).toEqual(shopConfig());
  });

  test.each([
    ["an empty working folder writes no key and runs the bee in the project folder", "", "/srv/shop", undefined],
    ["blanks only count as empty", "   ", "/srv/shop", undefined],
    ["a chosen folder is written and used", "/srv/shop/web", "/srv/shop/web", "/srv/shop/web"],
  ])("%s", async (_name, typed, beeDir, writtenDir) => {
    open("command");
    type("e.g., Vite, Queue, Logs", "Logs");
    fireEvent.change(commandField(), { target: { value: "tail -f log" } });
    fireEvent.change(field("/srv/shop"), { target: { value: typed } });
    fireEvent.click(submitButton());
    await act(settle);

    expect(onlyBee().workingDir).toBe(beeDir);
    expect(storedConfig().bees.Logs.working_dir).toBe(writtenDir);
    expect("working_dir" in storedConfig().bees.Logs).toBe(writtenDir !== undefined);
    expect(writtenYaml().includes("working_dir")).toBe(writtenDir !== undefined);
  });

  test("the name field takes the focus; the submit button waits for a name and a command", () => {
    open("command");
    expect(document.activeElement).toBe(field("e.g., Vite, Queue, Logs"));
    expect(submitButton().hasAttribute("disabled")).toBe(true);
    type("e.g., Vite, Queue, Logs", "Logs");
    expect(submitButton().hasAttribute("disabled")).toBe(true);
    fireEvent.change(commandField(), { target: { value: "  " } });
    expect(submitButton().hasAttribute("disabled")).toBe(true);
    fireEvent.change(commandField(), { target: { value: "tail -f log" } });
    expect(submitButton().hasAttribute("disabled")).toBe(false);
  });

  test("the name is built on the newest config, so a file reloaded while the form was open is not overwritten", async () => {
    open("command");
    const reloaded = { ...shopConfig(), bees: { ...shopConfig().bees, "Vite 3": { command: "x" } } };
    useProjectStore.getState().updateProjectConfig("/srv/shop", reloaded);
    type("e.g., Vite, Queue, Logs", "Vite");
    fireEvent.change(commandField(), { target: { value: "npm run dev" } });
    fireEvent.click(submitButton());
    await act(settle);

    expect(onlyBee().name).toBe("Vite 4");
    expect(Object.keys(storedConfig().bees)).toEqual(["Vite", "Vite 2", "Vite 3", "Vite 4"]);
  });
});

describe("adding an agent", () => {
  const tools = (...list: Partial<AgentTool>[]): AgentTool[] =>
    list.map((t) => ({ name: "X", command: "x", defaultArgs: "", enabled: true, detectedType: "x", ...t }));

  test("the first enabled tool fills the command with its arguments; a quick-add button replaces it and is highlighted", async () => {
    useSettingsStore.setState({
      agentTools: tools(
        { name: "Claude", command: "claude", enabled: false },
        { name: "Codex", command: "codex", defaultArgs: "--full-auto" },
        { name: "Gemini", command: "gemini" },
      ),
    });
    open("agent");
    expect(screen.getByText("Quick add from configured agents")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Claude" })).toBeNull();
    expect(field("e.g., claude, codex").value).toBe("codex --full-auto");
    expect(screen.getByRole("button", { name: "Codex" }).getAttribute("aria-pressed")).toBe("true");
    // Agents have no name field and are kept out of the file unless asked.
    expect(screen.queryByPlaceholderText("e.g., Vite, Queue, Logs")).toBeNull();
    expect((screen.getByLabelText(/Store locally only/) as HTMLInputElement).checked).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Gemini" }));
    expect(field("e.g., claude, codex").value).toBe("gemini");
    expect(screen.getByRole("button", { name: "Gemini" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Codex" }).getAttribute("aria-pressed")).toBe("false");

    fireEvent.click(submitButton("Add agent"));
    await act(settle);
    expect(onlyBee()).toMatchObject({ name: "Gemini", command: "gemini", type: "agent" });
    expect(writes()).toEqual([]);
  });

  test.each([
    ["Enter", {}],
    ["Meta+Enter", { metaKey: true }],
    ["Ctrl+Enter", { ctrlKey: true }],
  ])("an unnamed agent submitted with %s is named after its program", async (_name, modifier) => {
    useSettingsStore.setState({ agentTools: [] });
    open("agent");
    fireEvent.keyDown(field("e.g., claude, codex"), { key: "Enter", ...modifier });
    expect(useBeeStore.getState().bees.size).toBe(0);
    fireEvent.change(field("e.g., claude, codex"), { target: { value: "  claude   --model sonnet " } });

    fireEvent.keyDown(field("e.g., claude, codex"), { key: "Enter", ...modifier });
    await act(settle);
    expect(onlyBee()).toMatchObject({
      id: `/srv/shop/Claude-${NOW.toString(36)}`,
      name: "Claude",
      command: "claude   --model sonnet",
      type: "agent",
    });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test("saved to the file, an agent's entry carries its type", async () => {
    open("agent");
    fireEvent.click(screen.getByLabelText(/Save to quab.yml/));
    fireEvent.click(submitButton("Add agent"));
    await act(settle);
    expect(storedConfig().bees.Claude).toEqual({
      command: "claude",
      auto_start: true,
      auto_restart: false,
      type: "agent",
    });
    expect(writtenYaml()).toContain('    type: "agent"\n');
  });
});

test.each([
  ["auto-start on: the bee's start is asked for 200 ms after the add", true, true],
  ["auto-start off: the bee stays stopped", false, false],
])("%s", async (_name, autoStart, started) => {
  open("command");
  type("e.g., Vite, Queue, Logs", "Logs");
  fireEvent.change(commandField(), { target: { value: "tail -f log" } });
  if (!autoStart) fireEvent.click(screen.getByLabelText("Auto-start when project starts"));
  fireEvent.click(submitButton());
  const id = onlyBee().id;
  // No view listens here, so the start waits for the bee's view to mount.
  const waiting = () => useStartRequests.getState().waiting.has(id);

  act(() => vi.advanceTimersByTime(AUTO_START_DELAY_MS - 1));
  expect(waiting()).toBe(false);
  act(() => vi.advanceTimersByTime(1));
  expect(waiting()).toBe(started);
  expect(storedConfig().bees.Logs.auto_start).toBe(autoStart);
});

test("Escape closes the dialog without adding", () => {
  open("command");
  type("e.g., Vite, Queue, Logs", "Logs");
  fireEvent.keyDown(field("e.g., Vite, Queue, Logs"), { key: "Escape" });
  expect(onClose).toHaveBeenCalledTimes(1);
  expect(useBeeStore.getState().bees.size).toBe(0);
});

test("the close cross and Cancel close; a click on the backdrop does nothing", () => {
  open("command");
  fireEvent.mouseDown(dialog().parentElement!);
  expect(onClose).not.toHaveBeenCalled();
  fireEvent.click(screen.getAllByRole("button", { name: "Cancel" })[0]);
  fireEvent.click(screen.getAllByRole("button", { name: "Cancel" })[1]);
  expect(onClose).toHaveBeenCalledTimes(2);
});

test.each([
  ["a chosen folder fills the field", "/srv/shop/api", "/srv/shop/api"],
  ["cancelling the chooser leaves the field", null, "/old"],
  ["a failing chooser leaves the field", new Error("no portal"), "/old"],
])("Browse: %s", async (_name, answer, expected) => {
  fakeIpc.answers.set("plugin:dialog|open", () => {
    if (answer instanceof Error) throw answer;
    return answer;
  });
  open("command");
  fireEvent.change(field("/srv/shop"), { target: { value: "/old" } });
  fireEvent.click(screen.getByRole("button", { name: "Browse" }));
  await act(settle);

  expect(fakeIpc.calls.find((c) => c.cmd === "plugin:dialog|open")!.args).toEqual({
    title: "Select working directory",
    directory: true,
    multiple: false,
    defaultPath: "/srv/shop",
  });
  expect(field("/srv/shop").value).toBe(expected);
});
