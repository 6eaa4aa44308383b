import { act, fireEvent, render, screen } from "@testing-library/react";

const ipc = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn(), emit: vi.fn() }));
vi.mock("../core/bridge", () => ({ ...ipc, Channel: class {} }));

const READ_ONLY = "IO error: Read-only file system (os error 30)";
let failing = new Set<string>();

async function freshModules() {
  vi.resetModules();
  const [settings, status, projects, write, notices] = await Promise.all([
    import("./settingsStore"),
    import("./saveStatusStore"),
    import("./projectStore"),
    import("../project/writeProjectFile"),
    import("../notices/SaveNotices"),
  ]);
  return { ...settings, ...status, ...projects, ...write, ...notices };
}

beforeEach(() => {
  vi.useFakeTimers();
  failing = new Set();
  ipc.invoke.mockReset().mockImplementation(async (cmd: string) => {
    if (failing.has(cmd)) throw READ_ONLY;
    return null;
  });
});
afterEach(() => vi.useRealTimers());

// A full or read-only data folder must not drop a settings save without a word.
test("a settings save that fails is said with the core's text, kept, and written again with the next change", async () => {
  const m = await freshModules();
  failing.add("save_settings");
  m.useSettingsStore.getState().setShowFilter(false);
  await vi.advanceTimersByTimeAsync(600);
  expect(m.useSaveStatusStore.getState().failures.get(m.SETTINGS_TARGET)).toEqual({
    error: READ_ONLY,
    dismissed: false,
  });
  expect(m.useSettingsStore.getState().showFilter).toBe(false);

  // The same failure again keeps a closed notice closed; the change still counts as unsaved.
  m.useSaveStatusStore.getState().dismiss(m.SETTINGS_TARGET);
  m.useSettingsStore.getState().setShowTabBar(false);
  await vi.advanceTimersByTimeAsync(600);
  expect(m.useSaveStatusStore.getState().failures.get(m.SETTINGS_TARGET)?.dismissed).toBe(true);

  failing.clear();
  m.useSettingsStore.getState().setHideEmptySections(true);
  await vi.advanceTimersByTimeAsync(600);
  expect(m.useSaveStatusStore.getState().failures.size).toBe(0);
  const written = JSON.parse(ipc.invoke.mock.calls.filter(([c]) => c === "save_settings").at(-1)![1].json);
  expect(written).toMatchObject({ showFilter: false, showTabBar: false, hideEmptySections: true });
});

test("an older save that fails after a newer one succeeded changes nothing", async () => {
  const m = await freshModules();
  let rejectOld: (e: unknown) => void = () => {};
  const old = m.trackSave("p", new Promise((_resolve, reject) => (rejectOld = reject)));
  await m.trackSave("p", Promise.resolve());
  rejectOld(READ_ONLY);
  expect(await old).toBe(false);
  expect(m.useSaveStatusStore.getState().failures.size).toBe(0);
});

test("a project file that cannot be written keeps the edit, shows a notice until closed, then an unsaved mark", async () => {
  const m = await freshModules();
  vi.useRealTimers();
  m.useProjectStore.setState({
    projects: new Map([
      [
        "/srv/shop",
        {
          id: "/srv/shop",
          name: "shop",
          path: "/srv/shop",
          configPath: "/srv/shop/quab.yml",
          config: { name: "Shop", bees: {} },
        },
      ],
    ]),
    projectOrder: ["/srv/shop"],
  });
  failing.add("create_quab_config");
  const config = { name: "Shop", bees: { web: { command: "npm run dev" } } };
  expect(await m.writeProjectConfig("/srv/shop", config)).toBe(false);
  expect(m.useProjectStore.getState().projects.get("/srv/shop")?.config).toEqual(config);

  render(<m.SaveNotices />);
  expect(screen.getByRole("alert").textContent).toContain("Shop");
  expect(screen.getByRole("alert").textContent).toContain(READ_ONLY);
  fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
  expect(screen.queryByRole("alert")).toBeNull();
  expect(screen.getByRole("button").textContent).toBe("Shop unsaved");

  failing.clear();
  await act(() => m.writeProjectConfig("/srv/shop", config));
  expect(screen.queryByRole("button")).toBeNull();
});
