import { act, fireEvent, render } from "@testing-library/react";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { useGlobalHotkeys } from "./hotkeys";
import { makeBee, makeProject, seedStores } from "./testFixtures";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

function Harness() {
  useGlobalHotkeys();
  // A stand-in for the terminal widget: it sees keys only after the capture phase. A "*" marks a
  // key that arrived while the palette was open, which shows what ran first.
  return (
    <textarea
      data-testid="terminal"
      onKeyDown={(e) => seen.push(e.key + (useUIStore.getState().paletteOpen ? "*" : ""))}
    />
  );
}
let seen: string[] = [];

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("save_settings", () => null);
  fakeIpc.answers.set("kill_bee", () => null);
  seen = [];
});

const press = (init: KeyboardEventInit & { key: string }) => {
  const target = document.querySelector("[data-testid=terminal]")!;
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
};

describe("selection by number", () => {
  beforeEach(() => {
    seedStores(
      [makeProject("p"), makeProject("q")],
      [
        makeBee("p/cmd", { type: "command", projectId: "p" }),
        makeBee("p/a1", { type: "agent", projectId: "p" }),
        makeBee("q/other", { type: "agent", projectId: "q" }),
        makeBee("p/term", { type: "terminal", projectId: "p" }),
        makeBee("p/a2", { type: "agent", projectId: "p" }),
      ],
    );
    render(<Harness />);
  });

  test.each([
    [{ key: "1", ctrlKey: true }, "p/a1"],
    [{ key: "2", metaKey: true }, "p/a2"],
    [{ key: "3", ctrlKey: true }, "p/term"],
    [{ key: "4", ctrlKey: true }, "p/cmd"],
  ])("%j activates %s", (keys, id) => {
    const event = press(keys);
    expect(useBeeStore.getState().activeBeeId).toBe(id);
    expect(event.defaultPrevented).toBe(true);
  });

  test("a number past the project's bees changes nothing; a key without mod is the terminal's", () => {
    press({ key: "5", ctrlKey: true });
    expect(useBeeStore.getState().activeBeeId).toBe("p/cmd");
    press({ key: "1" });
    expect(useBeeStore.getState().activeBeeId).toBe("p/cmd");
    expect(seen).toEqual(["5", "1"]);
  });
});

describe("mod+W", () => {
  test.each([
    ["the middle bee gives way to the one before it", ["a", "b", "c"], "b", "a"],
    ["the first bee gives way to the one after it", ["a", "b", "c"], "a", "b"],
  ])("%s", async (_, ids, closing, successor) => {
    seedStores(
      [makeProject("p")],
      ids.map((id) => makeBee(`p/${id}`, { type: "terminal", projectId: "p" })),
    );
    useBeeStore.setState({ activeBeeId: `p/${closing}` });
    render(<Harness />);
    press({ key: "w", ctrlKey: true });
    await act(() => settle());
    expect(useBeeStore.getState().bees.has(`p/${closing}`)).toBe(false);
    expect(useBeeStore.getState().activeBeeId).toBe(`p/${successor}`);
  });

  test("the only bee of a project leaves no bee of it active; a running one is killed first", async () => {
    seedStores(
      [makeProject("q"), makeProject("p")],
      [makeBee("q/x", { projectId: "q" }), makeBee("p/t", { type: "terminal", projectId: "p", status: "running" })],
    );
    useBeeStore.setState({ activeBeeId: "p/t" });
    render(<Harness />);
    press({ key: "w", metaKey: true });
    await act(() => settle());
    expect(fakeIpc.calls.find((c) => c.cmd === "kill_bee")!.args).toEqual({ beeId: "p/t" });
    expect(useBeeStore.getState().bees.has("p/t")).toBe(false);
    expect(useBeeStore.getState().activeBeeId).toBe("q/x");
  });

  test("a command asks first and stays on no; the project file is never written", async () => {
    fakeIpc.answers.set("plugin:dialog|message", () => false);
    const project = makeProject("p", { config: { name: "P", bees: { web: { command: "x" } } } });
    seedStores([project], [makeBee("p/web", { configKey: "web", projectId: "p" })]);
    render(<Harness />);
    press({ key: "w", ctrlKey: true });
    await act(() => settle());
    expect(useBeeStore.getState().bees.has("p/web")).toBe(true);

    fakeIpc.answers.set("plugin:dialog|message", () => true);
    press({ key: "w", ctrlKey: true });
    await act(() => settle());
    expect(useBeeStore.getState().bees.has("p/web")).toBe(false);
    expect(fakeIpc.commands()).not.toContain("create_quab_config");
  });

  test("without an active bee the key is not taken", () => {
    render(<Harness />);
    const event = press({ key: "w", ctrlKey: true });
    expect(event.defaultPrevented).toBe(false);
    expect(seen).toEqual(["w"]);
  });
});

describe("other shortcuts", () => {
  test("Ctrl+K is caught before the terminal sees it, and so is Meta+K", () => {
    render(<Harness />);
    expect(press({ key: "k", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(useUIStore.getState().paletteOpen).toBe(true);
    press({ key: "k", metaKey: true });
    expect(useUIStore.getState().paletteOpen).toBe(false);
    // Default cancelled, but the event still travels on: only Shift combinations stop it.
    expect(seen).toEqual(["k*", "k"]);
  });

  test("Shift combinations go by key code and stop the event; Shift does not match letter keys", () => {
    seedStores([makeProject("p")], [makeBee("p/web", { projectId: "p" })]);
    render(<Harness />);
    press({ key: "W", code: "KeyW", ctrlKey: true, shiftKey: true });
    expect(useUIStore.getState().workspaceManageModal).toEqual({ mode: "create" });
    press({ key: "D", code: "KeyD", ctrlKey: true, shiftKey: true });
    expect(useUIStore.getState().changesPanelBeeId).toBe("p/web");
    press({ key: "K", code: "KeyK", ctrlKey: true, shiftKey: true });
    expect(useUIStore.getState().paletteOpen).toBe(false);
    expect(seen).toEqual(["K"]);
  });

  test.each([
    [{ key: ",", ctrlKey: true }, () => useUIStore.getState().settingsOpen],
    [{ key: "\\", metaKey: true }, () => !useUIStore.getState().sidebarOpen],
    [{ key: "e", ctrlKey: true }, () => useUIStore.getState().addCommandModal?.type === "agent"],
    [{ key: "d", ctrlKey: true }, () => useUIStore.getState().addCommandModal?.type === "command"],
  ])("%j", (keys, done) => {
    seedStores([makeProject("p")], []);
    render(<Harness />);
    press(keys);
    expect(done()).toBe(true);
  });

  test("mod+O loads the chosen folder's project file, else opens the setup dialog for it", async () => {
    fakeIpc.answers.set("plugin:dialog|open", () => "/srv/new");
    fakeIpc.answers.set("load_quab_config", () => {
      throw new Error("Failed to read");
    });
    render(<Harness />);
    press({ key: "o", ctrlKey: true });
    await act(() => settle());
    expect(fakeIpc.calls[0].args).toMatchObject({ title: "Open Quab Project", directory: true });
    expect(useUIStore.getState().setupProjectDir).toBe("/srv/new");

    fakeIpc.answers.set("load_quab_config", () => ({ name: "New", bees: {} }));
    press({ key: "o", ctrlKey: true });
    await act(() => settle());
    expect(useProjectStore.getState().projects.has("/srv/new")).toBe(true);
  });

  test("mod+Shift+G opens the active bee's repository remote, when there is one", async () => {
    fakeIpc.answers.set("get_git_remote_url", () => "https://example.org/repo");
    fakeIpc.answers.set("plugin:shell|open", () => null);
    seedStores([makeProject("p")], [makeBee("p/web", { projectId: "p" })]);
    render(<Harness />);
    press({ key: "G", code: "KeyG", ctrlKey: true, shiftKey: true });
    await act(() => settle());
    expect(fakeIpc.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["get_git_remote_url", { dir: "/w/p" }],
      ["plugin:shell|open", { path: "https://example.org/repo" }],
    ]);

    fakeIpc.reset();
    fakeIpc.answers.set("get_git_remote_url", () => "");
    press({ key: "G", code: "KeyG", ctrlKey: true, shiftKey: true });
    await act(() => settle());
    expect(fakeIpc.commands()).toEqual(["get_git_remote_url"]);
  });

  test("mod+T adds a terminal in the active project's folder", async () => {
    fakeIpc.answers.set("get_user_shell", () => "/bin/bash");
    seedStores([makeProject("p")], []);
    render(<Harness />);
    press({ key: "t", ctrlKey: true });
    await act(() => settle());
    const [terminal] = [...useBeeStore.getState().bees.values()];
    expect(terminal).toMatchObject({ type: "terminal", workingDir: "/w/p", projectId: "p" });
    expect(useBeeStore.getState().activeBeeId).toBe(terminal.id);
  });
});

test("the handler leaves with the component", () => {
  const { unmount } = render(<Harness />);
  unmount();
  fireEvent.keyDown(document, { key: "k", ctrlKey: true });
  expect(useUIStore.getState().paletteOpen).toBe(false);
});
