import { act, fireEvent, render, screen } from "@testing-library/react";
import { useSettingsStore } from "../../stores/settingsStore";
import { fakeIpc, settle } from "../../testing/fakeIpc";
import { IntegrationSettings } from "./IntegrationSettings";

vi.mock("../../core/bridge", async () => (await import("../../testing/fakeIpc")).fakeIpcModule);

const CARDS = [
  [
    "claude",
    "Enable for Claude Code",
    "set_queen_mcp",
    "Failed to update Claude MCP:",
    "Queen MCP is active. Claude Code will detect it on next start.",
  ],
  [
    "codex",
    "Enable for Codex",
    "set_codex_mcp",
    "Failed to update Codex MCP:",
    "Codex MCP is active. Codex will detect it on next start.",
  ],
  [
    "gemini",
    "Enable for Gemini",
    "set_gemini_mcp",
    "Failed to update Gemini MCP:",
    "Gemini MCP is active. Gemini will detect it on next start.",
  ],
] as const;

type Status = { enabled: boolean; port: number };

function answerStatus(claude: Status, codex: Status, gemini: Status) {
  fakeIpc.answers.set("get_queen_mcp_status", () => claude);
  fakeIpc.answers.set("get_codex_mcp_status", () => codex);
  fakeIpc.answers.set("get_gemini_mcp_status", () => gemini);
}

const calls = (cmd: string) => fakeIpc.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const switchOf = (name: string) => screen.getByRole("switch", { name });
const checked = (name: string) => switchOf(name).getAttribute("aria-checked") === "true";
const radio = (name: string) => screen.getByRole("radio", { name }) as HTMLInputElement;
const portField = () => screen.getByRole("spinbutton", { name: "Custom" }) as HTMLInputElement;
const warning = () => screen.queryByText("Port changes take effect after restarting Marplune.");

beforeEach(() => {
  fakeIpc.reset();
});

async function show() {
  const view = render(<IntegrationSettings />);
  await act(() => settle());
  return view;
}

describe("registration status", () => {
  // The start's registration runs while the page loads: a tab opened before it ends must not show
  // the stale file's status until it is opened again.
  test("the switches follow the core's registration of its start when it ends", async () => {
    const off = { enabled: false, port: 4100 };
    answerStatus(off, off, off);
    const view = await show();
    expect(checked("Enable for Claude Code")).toBe(false);

    answerStatus({ enabled: true, port: 4100 }, off, off);
    await act(async () => {
      fakeIpc.fire("mcp:registered", { port: 4100 });
      await settle();
    });
    expect(checked("Enable for Claude Code")).toBe(true);

    view.unmount();
    await settle();
    expect(fakeIpc.listeners.get("mcp:registered") ?? []).toEqual([]);
  });

  test("the switches wait for all three answers, then show them with the Claude status's port", async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    fakeIpc.answers.set("get_queen_mcp_status", async () => (await gate, { enabled: true, port: 51234 }));
    fakeIpc.answers.set("get_codex_mcp_status", () => ({ enabled: false, port: 51234 }));
    fakeIpc.answers.set("get_gemini_mcp_status", () => ({ enabled: true, port: 51234 }));
    await show();
    for (const [, name] of CARDS) expect((switchOf(name) as HTMLButtonElement).disabled).toBe(true);

    await act(async () => {
      release();
      await settle();
    });
    expect(CARDS.map(([, name]) => checked(name))).toEqual([true, false, true]);
    for (const [, name] of CARDS) expect((switchOf(name) as HTMLButtonElement).disabled).toBe(false);
    expect(screen.getAllByText(/^Port: 51234 · /).map((e) => e.textContent)).toEqual([
      "Port: 51234 · http://localhost:51234/sse",
      "Port: 51234 · http://localhost:51234/mcp",
      "Port: 51234 · http://localhost:51234/sse",
    ]);
    expect(screen.getByText(CARDS[0][4])).toBeTruthy();
    expect(screen.queryByText(CARDS[1][4])).toBeNull();
    expect(screen.getByText(CARDS[2][4])).toBeTruthy();
    expect(calls("set_queen_mcp")).toEqual([]);
  });

  test.each(["get_queen_mcp_status", "get_codex_mcp_status", "get_gemini_mcp_status"])(
    "a failing %s leaves every switch off, the port 0 and the switches usable",
    async (failing) => {
      answerStatus({ enabled: true, port: 51234 }, { enabled: true, port: 51234 }, { enabled: true, port: 51234 });
      fakeIpc.answers.delete(failing);
      await show();
      expect(CARDS.map(([, name]) => checked(name))).toEqual([false, false, false]);
      expect((switchOf(CARDS[0][1]) as HTMLButtonElement).disabled).toBe(false);
      expect(screen.queryByText(/^Port: /)).toBeNull();
    },
  );

  test("is asked again each time the tab is shown", async () => {
    answerStatus({ enabled: false, port: 0 }, { enabled: false, port: 0 }, { enabled: false, port: 0 });
    (await show()).unmount();
    await show();
    expect(calls("get_codex_mcp_status")).toHaveLength(2);
  });

  test("the tab names the queen's tools", async () => {
    await show();
    expect(
      screen.getByText(
        "Available tools: spawn_bee, kill_bee, restart_bee, list_bees, get_bee_status, read_output, write_input, notify",
      ),
    ).toBeTruthy();
  });
});

describe("toggling a registration", () => {
  test.each(CARDS)(
    "%s: a success sends the opposite with the bound port and flips the switch",
    async (_, name, cmd, __, active) => {
      answerStatus({ enabled: false, port: 51234 }, { enabled: false, port: 51234 }, { enabled: false, port: 51234 });
      fakeIpc.answers.set(cmd, () => null);
      await show();
      fireEvent.click(switchOf(name));
      expect(checked(name)).toBe(false);
      await act(() => settle());
      expect(checked(name)).toBe(true);
      expect(screen.getByText(active)).toBeTruthy();
      fireEvent.click(switchOf(name));
      await act(() => settle());
      expect(calls(cmd)).toEqual([
        { enabled: true, port: 51234 },
        { enabled: false, port: 51234 },
      ]);
      expect(checked(name)).toBe(false);
    },
  );

  test.each(CARDS)("%s: a refusal goes to the console and the switch stays", async (_, name, cmd, text) => {
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    answerStatus({ enabled: true, port: 0 }, { enabled: true, port: 0 }, { enabled: true, port: 0 });
    const refusal = "Invalid input: Port 0 out of valid range (1024-65535)";
    fakeIpc.answers.set(cmd, () => {
      throw refusal;
    });
    await show();
    // No bound server: no endpoint line, and the command carries port 0 for the core to resolve.
    expect(screen.queryByText(/^Port: /)).toBeNull();
    fireEvent.click(switchOf(name));
    await act(() => settle());
    expect(calls(cmd)).toEqual([{ enabled: false, port: 0 }]);
    expect(checked(name)).toBe(true);
    expect(console).toHaveBeenCalledWith(text, refusal);
    console.mockRestore();
  });
});

describe("port box", () => {
  const bound = (port: number) =>
    answerStatus({ enabled: false, port }, { enabled: false, port }, { enabled: false, port });

  test("Random is chosen for key 0 and shows no number field", async () => {
    bound(51234);
    await show();
    expect(radio("Random (recommended)").checked).toBe(true);
    expect(screen.queryByRole("spinbutton")).toBeNull();
  });

  test.each([
    ["the bound port", 51234, 51234],
    ["6275 while no server is bound", 0, 6275],
  ])("Custom stores %s and shows no restart warning", async (_, port, stored) => {
    bound(port);
    await show();
    fireEvent.click(radio("Custom"));
    expect(useSettingsStore.getState().queenMcpPort).toBe(stored);
    expect(radio("Custom").checked).toBe(true);
    expect(portField().value).toBe(String(stored));
    expect(warning()).toBeNull();
  });

  test.each(["80", "65536", "", "12a4", "5000.5", "-2000"])("typing %j changes nothing", async (text) => {
    bound(51234);
    useSettingsStore.setState({ queenMcpPort: 51234 });
    await show();
    fireEvent.change(portField(), { target: { value: text } });
    expect(useSettingsStore.getState().queenMcpPort).toBe(51234);
    fireEvent.blur(portField());
    expect(portField().value).toBe("51234");
  });

  test("a valid port is stored and, differing from the bound one, warns of a restart; Random clears it", async () => {
    bound(51234);
    useSettingsStore.setState({ queenMcpPort: 51234 });
    await show();
    fireEvent.change(portField(), { target: { value: "7000" } });
    expect(useSettingsStore.getState().queenMcpPort).toBe(7000);
    expect(warning()).not.toBeNull();

    fireEvent.click(radio("Random (recommended)"));
    expect(useSettingsStore.getState().queenMcpPort).toBe(0);
    expect(warning()).toBeNull();
  });

  test("no restart warning while no server is bound", async () => {
    bound(0);
    useSettingsStore.setState({ queenMcpPort: 7000 });
    await show();
    expect(warning()).toBeNull();
  });
});
