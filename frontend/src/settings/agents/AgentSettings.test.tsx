import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useSettingsStore, type AgentTool } from "../../stores/settingsStore";
import { fakeIpc, settle } from "../../testing/fakeIpc";
import { AgentSettings } from "./AgentSettings";

vi.mock("../../core/bridge", async () => (await import("../../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("get_gemini_telemetry_enabled", () => false);
});

const calls = (cmd: string) => fakeIpc.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const tools = () => useSettingsStore.getState().agentTools;
const aider: AgentTool = {
  name: "Aider",
  command: "aider",
  defaultArgs: "--yes --model gpt-4o",
  enabled: true,
  detectedType: "aider",
};

async function show() {
  const view = render(<AgentSettings />);
  await act(() => settle());
  return view;
}

const rowOf = (name: string) =>
  screen
    .getAllByTestId("agent-tool-row")
    .find((r) => r.querySelector(".quab-settings-row-label")?.textContent === name)!;
const editor = () => screen.getByRole("dialog", { name: "Edit agent tool" });
const field = (name: string) => within(editor()).getByRole("textbox", { name }) as HTMLInputElement;
const click = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));

describe("tool list", () => {
  test("shows each tool's name and its command with the default arguments", async () => {
    useSettingsStore.setState({ agentTools: [aider, { ...aider, name: "Codex", command: "codex", defaultArgs: "" }] });
    await show();
    const lines = screen.getAllByTestId("agent-tool-row").map((r) => r.querySelector(".quab-mono")!.textContent);
    expect(lines).toEqual(["aider --yes --model gpt-4o", "codex"]);
  });

  test("a row's switch stores that tool's enabled flag in the whole list", async () => {
    await show();
    fireEvent.click(within(rowOf("Gemini")).getByRole("switch"));
    expect(tools().map((t) => t.enabled)).toEqual([true, true, false, true, true, true]);
  });

  test("an empty list says so and hints at Detect and Add tool", async () => {
    useSettingsStore.setState({ agentTools: [] });
    await show();
    expect(screen.getByText("No agent tools configured")).toBeTruthy();
    expect(screen.getByText('Click "Detect" to find agents or "Add tool" to configure manually.')).toBeTruthy();
  });

  test("Detect on the default list appends Aider; a second press changes nothing", async () => {
    await show();
    click(/Detect/);
    expect(tools().map((t) => t.name)).toEqual(["Claude", "Codex", "Gemini", "OpenCode", "Amp", "Cline", "Aider"]);
    const after = tools();
    click(/Detect/);
    expect(tools()).toEqual(after);
    expect(screen.getAllByTestId("agent-tool-row")).toHaveLength(7);
  });
});

test("Detect shows Detecting... and stays disabled until the new list is stored", async () => {
  await show();
  let stored!: () => void;
  fakeIpc.answers.set("save_settings", () => new Promise<null>((resolve) => (stored = () => resolve(null))));
  fireEvent.click(screen.getByRole("button", { name: /Detect/ }));
  await act(() => settle());
  const busy = screen.getByRole("button", { name: /Detecting\.\.\./ }) as HTMLButtonElement;
  expect(busy.disabled).toBe(true);
  await act(async () => {
    stored();
    await settle();
  });
  expect((screen.getByRole("button", { name: /^\s*Detect$/ }) as HTMLButtonElement).disabled).toBe(false);
});

describe("tool editor", () => {
  test("chips toggle their text in the arguments and light up while it is there", async () => {
    useSettingsStore.setState({ agentTools: [aider] });
    await show();
    fireEvent.click(within(rowOf("Aider")).getByRole("button", { name: "Edit" }));
    const chip = (text: string) => within(editor()).getByRole("button", { name: text });
    expect(chip("--model gpt-4o").getAttribute("aria-pressed")).toBe("true");
    expect(chip("--watch-files").getAttribute("aria-pressed")).toBe("false");

    fireEvent.click(chip("--model gpt-4o"));
    expect(field("Default arguments").value).toBe("--yes");
    fireEvent.click(chip("--watch-files"));
    expect(field("Default arguments").value).toBe("--yes --watch-files");
    expect(chip("--watch-files").getAttribute("aria-pressed")).toBe("true");
    expect(within(editor()).getByText("Current detected type: aider")).toBeTruthy();
  });

  test("Save puts the edited tool in the opened one's place, untrimmed, keeping enabled and type", async () => {
    useSettingsStore.setState({
      agentTools: [
        { ...aider, enabled: false },
        { ...aider, name: "Other" },
      ],
    });
    await show();
    fireEvent.click(within(rowOf("Aider")).getByRole("button", { name: "Edit" }));
    fireEvent.change(field("Name"), { target: { value: " Aider 2 " } });
    fireEvent.change(field("Command"), { target: { value: "aider-chat" } });
    click("Save");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(tools()).toEqual([
      { ...aider, name: " Aider 2 ", command: "aider-chat", enabled: false },
      { ...aider, name: "Other" },
    ]);
  });

  test("Cancel drops the edits", async () => {
    useSettingsStore.setState({ agentTools: [aider] });
    await show();
    click("Edit");
    fireEvent.change(field("Name"), { target: { value: "Renamed" } });
    click("Cancel");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(tools()).toEqual([aider]);
  });

  // Two tools alike in name and command must not give two rows one React key, which may drop or
  // duplicate a row; the console stays silent when they are keyed apart.
  test("Delete removes every tool with the opened name and command; alike rows are keyed apart", async () => {
    const errors = vi.spyOn(console, "error");
    useSettingsStore.setState({ agentTools: [aider, { ...aider, name: "Other" }, { ...aider, defaultArgs: "" }] });
    await show();
    fireEvent.click(within(rowOf("Other")).getByRole("button", { name: "Edit" }));
    click("Delete");
    expect(tools().map((t) => t.name)).toEqual(["Aider", "Aider"]);
    fireEvent.click(screen.getAllByRole("button", { name: "Edit" })[0]);
    click("Delete");
    expect(tools()).toEqual([]);
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  test("a new tool named New Agent with an empty command is appended on Save", async () => {
    await show();
    click(/Add tool/);
    expect(field("Name").value).toBe("New Agent");
    // No type yet: Claude's suggestions, and the type line names the command being typed.
    expect(within(editor()).getByRole("button", { name: "--permission-mode plan" })).toBeTruthy();
    fireEvent.change(field("Command"), { target: { value: "goose" } });
    expect(within(editor()).getByText("Current detected type: goose")).toBeTruthy();
    fireEvent.change(field("Command"), { target: { value: "" } });
    click("Save");
    expect(tools().at(-1)).toEqual({
      name: "New Agent",
      command: "",
      defaultArgs: "",
      enabled: true,
      detectedType: "",
    });
    expect(tools()).toHaveLength(7);
  });

  test("Delete on a new, unsaved tool changes nothing and closes", async () => {
    await show();
    const before = tools();
    click(/Add tool/);
    click("Delete");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(tools()).toBe(before);
  });
});

describe("token tracking", () => {
  test.each([
    ["answered", () => null],
    [
      "refused",
      () => {
        throw "core gone";
      },
    ],
  ])("the switch stores the key and sends the new value (%s)", async (_, answer) => {
    fakeIpc.answers.set("set_token_tracking_enabled", answer);
    await show();
    expect(calls("set_token_tracking_enabled")).toEqual([]);
    fireEvent.click(screen.getByRole("switch", { name: "Track token usage" }));
    await act(() => settle());
    expect(calls("set_token_tracking_enabled")).toEqual([{ enabled: false }]);
    expect(useSettingsStore.getState().tokenTrackingEnabled).toBe(false);
    expect(screen.getByRole("switch", { name: "Track token usage" }).getAttribute("aria-checked")).toBe("false");
  });
});

describe("Gemini telemetry", () => {
  test("the switch is not drawn until the core answers", async () => {
    let answer!: (v: boolean) => void;
    fakeIpc.answers.set("get_gemini_telemetry_enabled", () => new Promise<boolean>((r) => (answer = r)));
    await show();
    expect(screen.queryByRole("switch", { name: "Gemini telemetry" })).toBeNull();
    await act(async () => {
      answer(true);
      await settle();
    });
    expect(screen.getByRole("switch", { name: "Gemini telemetry" }).getAttribute("aria-checked")).toBe("true");
  });

  test.each([
    ["true", "true", () => true],
    ["false", "false", () => false],
    [
      "a failure",
      "false",
      () => {
        throw "no bridge";
      },
    ],
    ["a non-boolean", "false", () => "true"],
  ])("an answer of %s shows the switch %s", async (_, shown, answer) => {
    fakeIpc.answers.set("get_gemini_telemetry_enabled", answer);
    await show();
    expect(screen.getByRole("switch", { name: "Gemini telemetry" }).getAttribute("aria-checked")).toBe(shown);
  });

  test("a change shows at once and keeps the new value when the core refuses it", async () => {
    fakeIpc.answers.set("set_gemini_telemetry_enabled", () => {
      throw "Config error: no .gemini folder";
    });
    await show();
    fireEvent.click(screen.getByRole("switch", { name: "Gemini telemetry" }));
    await act(() => settle());
    expect(calls("set_gemini_telemetry_enabled")).toEqual([{ enabled: true }]);
    expect(screen.getByRole("switch", { name: "Gemini telemetry" }).getAttribute("aria-checked")).toBe("true");
    expect(Object.keys(useSettingsStore.getState())).not.toContain("geminiTelemetry");
  });

  test("is asked again each time the tab is shown", async () => {
    const first = await show();
    first.unmount();
    await show();
    expect(calls("get_gemini_telemetry_enabled")).toHaveLength(2);
  });
});
