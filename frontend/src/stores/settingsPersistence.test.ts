import { defaultAgentTools, SETTINGS_KEYS } from "./settingsSchema";

const ipc = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn(), emit: vi.fn() }));
vi.mock("../core/bridge", () => ({ ...ipc, Channel: class {} }));

/** What `load_settings` answers: a document, or a failure as on a first start. */
let savedFile: string | Error;

async function freshModules() {
  vi.resetModules();
  const [settings, ui, i18n] = await Promise.all([import("./settingsStore"), import("./uiStore"), import("../i18n")]);
  return { ...settings, ...ui, ...i18n };
}

const saves = () =>
  ipc.invoke.mock.calls.filter(([cmd]) => cmd === "save_settings").map(([, args]) => (args as { json: string }).json);
const lastSaved = () => JSON.parse(saves().at(-1)!);

/** Lets the deferred imports and awaited calls of the load run. */
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  document.documentElement.removeAttribute("data-theme");
  savedFile = new Error("Config error: Failed to read settings: No such file or directory");
  ipc.invoke.mockReset().mockImplementation(async (cmd: string) => {
    if (cmd === "load_settings") {
      if (savedFile instanceof Error) throw savedFile;
      return savedFile;
    }
    return null;
  });
});
afterEach(() => vi.useRealTimers());

test("a first start without a settings file keeps the defaults and writes nothing", async () => {
  const m = await freshModules();
  await m.loadPersistedSettings();
  await vi.advanceTimersByTimeAsync(2000);
  expect(saves()).toEqual([]);
  expect(m.useSettingsStore.getState().agentTools).toEqual(defaultAgentTools());
});

test.each([
  ["text that is not JSON", "{"],
  ["JSON that is not an object", "[1, 2]"],
])("a settings file holding %s is treated like no file", async (_name, text) => {
  savedFile = text;
  const m = await freshModules();
  await m.loadPersistedSettings();
  await vi.advanceTimersByTimeAsync(2000);
  expect(saves()).toEqual([]);
});

test("three changes within 500 ms give one write carrying all three", async () => {
  const m = await freshModules();
  const s = m.useSettingsStore.getState();
  s.setShowFilter(false);
  await vi.advanceTimersByTimeAsync(200);
  s.setTerminalFontSize(16);
  await vi.advanceTimersByTimeAsync(200);
  s.setNotifyOnBell(true);
  await vi.advanceTimersByTimeAsync(499);
  expect(saves()).toEqual([]);
  await vi.advanceTimersByTimeAsync(1);
  expect(saves()).toHaveLength(1);
  expect(lastSaved()).toMatchObject({ showFilter: false, terminalFontSize: 16, notifyOnBell: true });
});

test("the document holds every key in table order, then theme and locale, pretty and without a trailing newline", async () => {
  const m = await freshModules();
  m.useSettingsStore.getState().setQueenMcpPort(4000);
  await vi.advanceTimersByTimeAsync(500);
  const text = saves()[0];
  expect(Object.keys(JSON.parse(text))).toEqual([...SETTINGS_KEYS, "theme", "locale"]);
  expect(Object.keys(JSON.parse(text))).toHaveLength(34);
  expect(SETTINGS_KEYS.slice(0, 3)).toEqual(["workspaces", "activeWorkspaceId", "agentTools"]);
  expect(SETTINGS_KEYS.at(-1)).toBe("showTabBar");
  expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2));
  expect(text.endsWith("\n")).toBe(false);
  expect(text).not.toContain("setQueenMcpPort");
});

test("a file with open project paths and no workspaces loads as the active Default workspace", async () => {
  savedFile = JSON.stringify({ openProjectPaths: ["/p/app/quab.yml"] });
  const m = await freshModules();
  await m.loadPersistedSettings();
  expect(m.useSettingsStore.getState()).toMatchObject({
    workspaces: [{ id: "default", name: "Default", projectPaths: ["/p/app/quab.yml"] }],
    activeWorkspaceId: "default",
    openProjectPaths: ["/p/app/quab.yml"],
  });
});

test("existing workspaces are not migrated again", async () => {
  savedFile = JSON.stringify({
    workspaces: [{ id: "w", name: "Work", projectPaths: [] }],
    activeWorkspaceId: "w",
    openProjectPaths: ["/p/app/quab.yml"],
  });
  const m = await freshModules();
  await m.loadPersistedSettings();
  expect(m.useSettingsStore.getState().workspaces.map((w) => w.id)).toEqual(["w"]);
});

const claude = { name: "Claude", command: "claude", defaultArgs: "--verbose", enabled: true, detectedType: "claude" };

test.each([
  ["only Claude, with its own arguments", [claude], ["Claude", "Codex", "Gemini", "OpenCode", "Amp", "Cline"]],
  [
    "Claude renamed",
    [{ ...claude, name: "Claude (work)" }],
    ["Claude (work)", "Claude", "Codex", "Gemini", "OpenCode", "Amp", "Cline"],
  ],
  ["an empty list", [], ["Claude", "Codex", "Gemini", "OpenCode", "Amp", "Cline"]],
])("a saved tool list holding %s is completed with the missing defaults", async (_name, stored, names) => {
  savedFile = JSON.stringify({ agentTools: stored });
  const m = await freshModules();
  await m.loadPersistedSettings();
  const tools = m.useSettingsStore.getState().agentTools;
  expect(tools.map((t) => t.name)).toEqual(names);
  if (stored.length > 0) expect(tools[0]).toEqual(stored[0]);
});

test("values of the wrong type keep their defaults; unknown keys are dropped by the next write", async () => {
  savedFile = JSON.stringify({
    agentTools: "claude",
    interfaceFontSize: "20",
    showFilter: "no",
    tokenDisplayMode: "sometimes",
    queenMcpPort: -1,
    projectCpuThreshold: 50,
    workspaces: [{ id: "w", name: "Work", projectPaths: ["/a/quab.yml", 7] }, { id: 3 }],
    terminalFontSize: 17,
    fromAnotherVersion: true,
  });
  const m = await freshModules();
  await m.loadPersistedSettings();
  const state = m.useSettingsStore.getState();
  expect(state).toMatchObject({
    agentTools: defaultAgentTools(),
    interfaceFontSize: 15,
    showFilter: true,
    tokenDisplayMode: "always",
    queenMcpPort: 0,
    projectCpuThreshold: "always",
    workspaces: [{ id: "w", name: "Work", projectPaths: ["/a/quab.yml"] }],
    terminalFontSize: 17,
  });
  await vi.advanceTimersByTimeAsync(500);
  expect(lastSaved()).not.toHaveProperty("fromAnotherVersion");
});

test("loading applies the saved theme and locale, and the next writes carry them", async () => {
  savedFile = JSON.stringify({ theme: "light", locale: "pt", showTabBar: false });
  const m = await freshModules();
  await m.loadPersistedSettings();
  await settle();
  expect(m.useUIStore.getState().theme).toBe("light");
  expect(document.documentElement.getAttribute("data-theme")).toBe("light");
  expect(m.useI18n.getState().locale).toBe("pt");
  // The locale's immediate write already carries the loaded theme.
  expect(saves()).toHaveLength(1);
  expect(lastSaved()).toMatchObject({ theme: "light", locale: "pt", showTabBar: false });
  // The load itself schedules one debounced write with the loaded values.
  await vi.advanceTimersByTimeAsync(500);
  expect(saves()).toHaveLength(2);
  expect(lastSaved()).toMatchObject({ theme: "light", locale: "pt", showTabBar: false });
});

test("a chosen theme survives a later settings change, and a chosen locale a theme switch", async () => {
  const m = await freshModules();
  m.useSettingsStore.getState().setTheme("light");
  m.useSettingsStore.getState().setShowTabBar(false);
  await vi.advanceTimersByTimeAsync(500);
  expect(lastSaved()).toMatchObject({ theme: "light", showTabBar: false });

  m.useI18n.getState().setLocale("es");
  await settle();
  m.useSettingsStore.getState().toggleTheme();
  expect(lastSaved()).toMatchObject({ theme: "system", locale: "es" });
});

// A reload within the debounce of a change (a workspace switch, then F5) must not lose the change.
test("a page that goes away writes the change still waiting for its debounce at once, and only once", async () => {
  const m = await freshModules();
  m.useSettingsStore.getState().setLineHeight(1.3);
  await vi.advanceTimersByTimeAsync(100);
  // Modules of earlier tests listen too; only this one's document carries the change.
  const ours = () => saves().filter((json) => JSON.parse(json).lineHeight === 1.3);
  window.dispatchEvent(new Event("pagehide"));
  expect(ours()).toHaveLength(1);
  await vi.advanceTimersByTimeAsync(1000);
  expect(ours()).toHaveLength(1);
});

test("persistExtraSettings writes at once and leaves a pending debounced write due", async () => {
  const m = await freshModules();
  m.useSettingsStore.getState().setLineHeight(1.4);
  await vi.advanceTimersByTimeAsync(100);
  await m.persistExtraSettings({ theme: "dark" });
  expect(saves()).toHaveLength(1);
  expect(lastSaved()).toMatchObject({ theme: "dark", lineHeight: 1.4 });
  await vi.advanceTimersByTimeAsync(400);
  expect(saves()).toHaveLength(2);
});

test("a refused deletion of the last workspace writes nothing", async () => {
  const m = await freshModules();
  m.useSettingsStore.setState({ workspaces: [{ id: "w", name: "W", projectPaths: [] }] });
  await vi.advanceTimersByTimeAsync(500);
  const before = saves().length;
  m.useSettingsStore.getState().deleteWorkspace("w");
  await vi.advanceTimersByTimeAsync(1000);
  expect(saves()).toHaveLength(before);
});

test("a failed write is dropped and the next change writes again", async () => {
  const m = await freshModules();
  ipc.invoke.mockRejectedValueOnce(new Error("IO error: disk full"));
  m.useSettingsStore.getState().setShowFilter(false);
  await vi.advanceTimersByTimeAsync(500);
  m.useSettingsStore.getState().setShowFilter(true);
  await vi.advanceTimersByTimeAsync(500);
  expect(saves()).toHaveLength(2);
  expect(lastSaved().showFilter).toBe(true);
});
