import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { App } from "../App";
import { useI18n } from "../i18n";
import { useSettingsStore, type SettingsData } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { SettingsView } from "./SettingsView";
import { DialogLayer } from "../dialogs/DialogLayer";
import { makeBee } from "../testing/fixtures";
import { useBeeStore } from "../stores/beeStore";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  useI18n.setState({ locale: "en" });
  useUIStore.setState({ settingsOpen: true, theme: "system" });
});

const calls = (cmd: string) => fakeIpc.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const selectTab = (name: string) => fireEvent.click(screen.getByRole("tab", { name }));
const choose = (group: string, button: string) =>
  fireEvent.click(within(screen.getByRole("group", { name: group })).getByRole("button", { name: button }));
const pressEscape = (target: Element | Window = window) => {
  const event = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
  act(() => void target.dispatchEvent(event));
  return event;
};

async function show() {
  const view = render(<SettingsView />);
  await act(() => settle());
  return view;
}

describe("the view", () => {
  test("lists the six tabs in order and opens on appearance every time", async () => {
    const first = await show();
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual([
      "Appearance",
      "Notifications",
      "Sidebar",
      "Hotkeys",
      "Agents",
      "Integrations",
    ]);
    selectTab("Hotkeys");
    expect(screen.getByRole("tab", { name: "Hotkeys", selected: true })).toBeTruthy();
    first.unmount();

    await show();
    expect(screen.getByRole("tab", { name: "Appearance", selected: true })).toBeTruthy();
    expect(screen.getByText("Terminal preview")).toBeTruthy();
  });

  test("Escape closes it and suppresses the key's default action, also from inside the tool editor", async () => {
    await show();
    const event = pressEscape();
    expect(event.defaultPrevented).toBe(true);
    expect(useUIStore.getState().settingsOpen).toBe(false);

    useUIStore.setState({ settingsOpen: true });
    fakeIpc.answers.set("get_gemini_telemetry_enabled", () => false);
    selectTab("Agents");
    await act(() => settle());
    fireEvent.click(screen.getByRole("button", { name: /Add tool/ }));
    pressEscape(screen.getByRole("textbox", { name: "Name" }));
    expect(useUIStore.getState().settingsOpen).toBe(false);
  });

  test("the close button closes it; other keys do nothing", async () => {
    await show();
    const other = new KeyboardEvent("keydown", { key: "Enter", cancelable: true });
    window.dispatchEvent(other);
    expect(other.defaultPrevented).toBe(false);
    expect(useUIStore.getState().settingsOpen).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(useUIStore.getState().settingsOpen).toBe(false);
  });

  test("the App root draws it while the UI store says so, over a still-mounted main area", async () => {
    // With a workspace, so no onboarding dialog opens above the settings.
    fakeIpc.answers.set("load_settings", () =>
      JSON.stringify({ workspaces: [{ id: "w", name: "W", projectPaths: [] }] }),
    );
    useUIStore.setState({ settingsOpen: false });
    render(<App />);
    await act(() => settle(20));
    expect(screen.queryByRole("tablist")).toBeNull();

    act(() => useUIStore.getState().openSettings());
    expect(screen.getByRole("tablist")).toBeTruthy();
    expect(document.querySelector(".quab-main-area")).not.toBeNull();

    pressEscape();
    expect(screen.queryByRole("tablist")).toBeNull();
  });

  // Leaving the settings with Escape must not leave the main area without a bee.
  test("leaving with Escape shows the bee it was opened from again", async () => {
    useUIStore.setState({ settingsOpen: false });
    const bee = { ...makeBee("p/web"), projectId: "p" };
    useBeeStore.setState({ bees: new Map([[bee.id, bee]]), activeBeeId: bee.id, showProjectSettings: false });
    act(() => useUIStore.getState().openSettings());
    expect(useBeeStore.getState().activeBeeId).toBeNull();
    await show();
    pressEscape();
    expect(useUIStore.getState().settingsOpen).toBe(false);
    expect(useBeeStore.getState().activeBeeId).toBe("p/web");
  });

  // Escape on a dialog over the settings closed the settings behind it and left the dialog open.
  test.each([
    [
      "the setup dialog",
      () => useUIStore.getState().openSetupProject("/w/new"),
      () => useUIStore.getState().setupProjectDir,
    ],
    [
      "the workspace dialog",
      () => useUIStore.getState().openWorkspaceManage("delete", "w"),
      () => useUIStore.getState().workspaceManageModal,
    ],
  ])("Escape on %s closes only that dialog", async (_name, open, openState) => {
    fakeIpc.answers.set("detect_project_stack", () => ({ stack: "unknown", commands: [] }));
    fakeIpc.answers.set("list_project_images", () => []);
    fakeIpc.answers.set("load_quab_config", () => {
      throw new Error("no file");
    });
    useSettingsStore.setState({
      workspaces: [
        { id: "w", name: "W", projectPaths: [] },
        { id: "x", name: "X", projectPaths: [] },
      ],
    });
    render(
      <>
        <SettingsView />
        <DialogLayer />
      </>,
    );
    act(() => open());
    await act(() => settle());
    pressEscape(screen.getByRole("dialog"));
    expect(openState()).toBeNull();
    expect(useUIStore.getState().settingsOpen).toBe(true);
  });
});

describe("appearance", () => {
  test.each<[string, string, keyof SettingsData, unknown]>([
    ["Interface font scale", "A", "interfaceFontSize", 10],
    ["Font family", "Fira Code", "terminalFont", "Fira Code"],
    ["Font weight", "700", "fontWeight", 700],
    ["Bold font weight", "900", "boldFontWeight", 900],
    ["Line height", "1.8", "lineHeight", 1.8],
    ["Letter spacing", "0.5", "letterSpacing", 0.5],
  ])("%s → %s stores %s", async (group, button, key, value) => {
    await show();
    const buttons = within(screen.getByRole("group", { name: group })).getAllByRole("button", { name: button });
    fireEvent.click(buttons[0]);
    expect(useSettingsStore.getState()[key]).toBe(value);
    expect(buttons[0].getAttribute("aria-pressed")).toBe("true");
  });

  test("the size buttons are titled with their size and drawn at it", async () => {
    await show();
    const sizes = within(screen.getByRole("group", { name: "Terminal font scale" })).getAllByRole("button");
    expect(sizes.map((b) => b.title)).toEqual(["10px", "11px", "12px", "13px", "14px", "15px", "16px", "17px", "18px"]);
    fireEvent.click(sizes[8]);
    expect(useSettingsStore.getState().terminalFontSize).toBe(18);
    expect((sizes[8].firstChild as HTMLElement).style.fontSize).toBe("18px");
  });

  test("theme and language go through their own stores", async () => {
    await show();
    choose("Theme", "Light");
    expect(useUIStore.getState().theme).toBe("light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");

    choose("Language", "Português");
    expect(useI18n.getState().locale).toBe("pt");
    expect(screen.getByRole("tab", { selected: true }).textContent).not.toBe("Appearance");
    await act(() => settle());
    expect(calls("save_settings").some((a) => JSON.parse(a!.json as string).locale === "pt")).toBe(true);
  });

  test("the tab bar switch writes showTabBar", async () => {
    await show();
    fireEvent.click(screen.getByRole("switch", { name: "Show tab bar" }));
    expect(useSettingsStore.getState().showTabBar).toBe(false);
  });

  test.each([
    ["JetBrains Mono", "'JetBrains Mono', monospace"],
    ["SF Mono", "'SF Mono', SFMono-Regular, monospace"],
    ["Comic Mono", "ui-monospace, SFMono-Regular, 'SF Mono', Menlo, Consolas, monospace"],
  ])("the preview draws %s with %s and the other font settings", async (font, family) => {
    useSettingsStore.setState({
      terminalFont: font,
      terminalFontSize: 16,
      fontWeight: 300,
      lineHeight: 1.4,
      letterSpacing: 0.7,
    });
    await show();
    const style = screen.getByTestId("terminal-preview").style;
    // The style engine writes quoted family names with double quotes.
    expect(style.fontFamily).toBe(family.replaceAll("'", '"'));
    expect([style.fontSize, style.fontWeight, style.lineHeight, style.letterSpacing]).toEqual([
      "16px",
      "300",
      "1.4",
      "0.7px",
    ]);
    expect(screen.getByText("AaBbCc 1234567890 il1I O0 [] {} () <> !@#$%^&*")).toBeTruthy();
  });
});

describe("notifications", () => {
  test.each<[string, keyof SettingsData]>([
    ["Crash & exit alerts", "notifyOnCrash"],
    ["Agent notifications", "notifyOnAgentComplete"],
    ["Terminal bell", "notifyOnBell"],
    ["Only when app is not focused", "notifyOnlyWhenHidden"],
  ])("%s writes %s and calls nothing", async (name, key) => {
    await show();
    selectTab("Notifications");
    const before = useSettingsStore.getState()[key];
    fireEvent.click(screen.getByRole("switch", { name }));
    expect(useSettingsStore.getState()[key]).toBe(!before);
    expect(calls("set_claude_hook")).toEqual([]);
  });

  test("the hook switch stores the key, then tells the core; opening the tab sends nothing", async () => {
    fakeIpc.answers.set("set_claude_hook", () => null);
    await show();
    selectTab("Notifications");
    const hook = screen.getByRole("switch", { name: "Hook notifications" });
    expect(hook.getAttribute("aria-checked")).toBe("true");
    expect(calls("set_claude_hook")).toEqual([]);

    fireEvent.click(hook);
    fireEvent.click(hook);
    await act(() => settle());
    expect(calls("set_claude_hook")).toEqual([{ enabled: false }, { enabled: true }]);
    expect(useSettingsStore.getState().notifyOnHook).toBe(true);
  });

  test("a failed hook update goes to the console only and the switch keeps the new value", async () => {
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    fakeIpc.answers.set("set_claude_hook", () => {
      throw "Config error: HOME not set";
    });
    await show();
    selectTab("Notifications");
    fireEvent.click(screen.getByRole("switch", { name: "Hook notifications" }));
    await act(() => settle());
    expect(console).toHaveBeenCalledWith("Failed to update Claude hook:", "Config error: HOME not set");
    expect(screen.getByRole("switch", { name: "Hook notifications" }).getAttribute("aria-checked")).toBe("false");
    console.mockRestore();
  });
});

describe("sidebar", () => {
  test.each<[string, string, keyof SettingsData, string]>([
    ["Project CPU usage", "200%", "projectCpuThreshold", "200"],
    ["Project memory usage", "8GB", "projectMemThreshold", "8000"],
    ["Process CPU usage", "Never", "processCpuThreshold", "never"],
    ["Process memory usage", "1GB", "processMemThreshold", "1000"],
    ["Token usage", "Cost only", "tokenDisplayMode", "cost"],
  ])("%s → %s stores %j", async (group, button, key, value) => {
    await show();
    selectTab("Sidebar");
    choose(group, button);
    expect(useSettingsStore.getState()[key]).toBe(value);
  });

  test("threshold rows offer Always, the numbers and Never; Always is selected by default", async () => {
    await show();
    selectTab("Sidebar");
    const group = screen.getByRole("group", { name: "Process memory usage" });
    expect(
      within(group)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["Always", "100MB", "500MB", "1GB", "2GB", "Never"]);
    expect(within(group).getByRole("button", { name: "Always" }).getAttribute("aria-pressed")).toBe("true");
  });

  test.each<[string, keyof SettingsData]>([
    ["Show filter input", "showFilter"],
    ["Hide empty sections", "hideEmptySections"],
    ["Open in editor", "showOpenInEditor"],
    ["Open in terminal", "showOpenInTerminal"],
    ["Reveal in Finder", "showRevealInFinder"],
    ["Show settings footer", "showSettingsFooter"],
  ])("%s flips %s", async (name, key) => {
    await show();
    selectTab("Sidebar");
    const before = useSettingsStore.getState()[key];
    fireEvent.click(screen.getByRole("switch", { name }));
    expect(useSettingsStore.getState()[key]).toBe(!before);
  });
});

test("the hotkeys tab lists every key of the table, outside a terminal and in one", async () => {
  await show();
  selectTab("Hotkeys");
  const rows = [...document.querySelectorAll(".quab-settings-row")].map((r) => [
    r.children[0].textContent,
    ...[...r.querySelectorAll("kbd")].map((k) => k.textContent),
  ]);
  expect(rows.slice(0, 14)).toEqual([
    ["Command palette", "Ctrl+K", "Ctrl+Shift+K"],
    ["Settings", "Ctrl+,"],
    ["Toggle sidebar", "Ctrl+\\", "Ctrl+Shift+\\"],
    ["Open project", "Ctrl+O", "Ctrl+Shift+O"],
    ["New workspace", "Ctrl+N", "Ctrl+Shift+N"],
    ["New terminal", "Ctrl+T", "Ctrl+Shift+T"],
    ["New agent", "Ctrl+E", "Ctrl+Shift+E"],
    ["New command", "Ctrl+D", "Ctrl+Shift+D"],
    ["Close tab", "Ctrl+W", "Ctrl+Shift+W"],
    ["View changes", "Ctrl+G", "Ctrl+Shift+G"],
    ["Open on GitHub", "Ctrl+B", "Ctrl+Shift+B"],
    ["Search in the terminal", "Ctrl+Shift+F"],
    ["Copy the selection", "Ctrl+Shift+C"],
    ["Paste", "Ctrl+Shift+V"],
  ]);
  expect(rows.slice(14)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => [`Jump to bee ${n}`, `Ctrl+${n}`]));
  expect(screen.getAllByRole("heading", { level: 3 }).map((h) => h.textContent)).toEqual([
    "General",
    "Tabs",
    "Git",
    "Terminal",
    "Navigation",
  ]);
});
