import { act, fireEvent, render } from "@testing-library/react";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { useGlobalHotkeys } from "./hotkeys";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

function Harness() {
  useGlobalHotkeys();
  // A stand-in for the terminal widget (inside an element of xterm.js's class) and a field: each
  // sees keys only after the capture phase. A "*" marks a key that arrived while the palette was
  // open, which shows what ran first.
  const note = (e: { key: string }) => seen.push(e.key + (useUIStore.getState().paletteOpen ? "*" : ""));
  return (
    <>
      <div className="xterm">
        <textarea data-testid="terminal" onKeyDown={note} />
      </div>
      <input data-testid="field" onKeyDown={note} />
    </>
  );
}
let seen: string[] = [];

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("save_settings", () => null);
  fakeIpc.answers.set("kill_bee", () => null);
  seen = [];
});

type Where = "terminal" | "field";

const press = (init: KeyboardEventInit & { key: string }, where: Where = "field") => {
  const target = document.querySelector(`[data-testid=${where}]`)!;
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
};

/** Ctrl with a letter, as X reports it: the key text is a capital with Shift. */
const ctrl = (letter: string, shiftKey = false) => ({
  key: shiftKey ? letter.toUpperCase() : letter,
  code: `Key${letter.toUpperCase()}`,
  ctrlKey: true,
  shiftKey,
});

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
    [{ key: "1", code: "Digit1", ctrlKey: true }, "p/a1"],
    [{ key: "2", code: "Digit2", ctrlKey: true }, "p/a2"],
    [{ key: "3", code: "Digit3", ctrlKey: true }, "p/term"],
    [{ key: "4", code: "Digit4", ctrlKey: true }, "p/cmd"],
  ])("%j activates %s, also from a terminal", (keys, id) => {
    const event = press(keys, "terminal");
    expect(useBeeStore.getState().activeBeeId).toBe(id);
    expect(event.defaultPrevented).toBe(true);
  });

  test("a number past the project's bees changes nothing; a key without mod is the terminal's", () => {
    press({ key: "5", code: "Digit5", ctrlKey: true });
    expect(useBeeStore.getState().activeBeeId).toBe("p/cmd");
    press({ key: "1", code: "Digit1" });
    expect(useBeeStore.getState().activeBeeId).toBe("p/cmd");
    expect(seen).toEqual(["1"]);
  });
});

describe("closing the active bee", () => {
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
    press(ctrl("w"));
    await act(() => settle());
    expect(useBeeStore.getState().bees.has(`p/${closing}`)).toBe(false);
    expect(useBeeStore.getState().activeBeeId).toBe(`p/${successor}`);
  });

  test("the only bee of a project leaves no bee of it active; a running one asks and is killed first", async () => {
    fakeIpc.answers.set("plugin:dialog|message", () => true);
    seedStores(
      [makeProject("q"), makeProject("p")],
      [makeBee("q/x", { projectId: "q" }), makeBee("p/t", { type: "terminal", projectId: "p", status: "running" })],
    );
    useBeeStore.setState({ activeBeeId: "p/t" });
    render(<Harness />);
    press(ctrl("w", true), "terminal");
    await act(() => settle());
    expect(fakeIpc.commands()).toEqual(["plugin:dialog|message", "kill_bee"]);
    expect(fakeIpc.calls.find((c) => c.cmd === "kill_bee")!.args).toEqual({ beeId: "p/t" });
    expect(useBeeStore.getState().bees.has("p/t")).toBe(false);
    expect(useBeeStore.getState().activeBeeId).toBe("q/x");
  });

  test("a command asks first and stays on no; the project file is never written", async () => {
    fakeIpc.answers.set("plugin:dialog|message", () => false);
    const project = makeProject("p", { config: { name: "P", bees: { web: { command: "x" } } } });
    seedStores([project], [makeBee("p/web", { configKey: "web", projectId: "p" })]);
    render(<Harness />);
    press(ctrl("w"));
    await act(() => settle());
    expect(useBeeStore.getState().bees.has("p/web")).toBe(true);

    fakeIpc.answers.set("plugin:dialog|message", () => true);
    press(ctrl("w"));
    await act(() => settle());
    expect(useBeeStore.getState().bees.has("p/web")).toBe(false);
    expect(fakeIpc.commands()).not.toContain("create_quab_config");
  });

  test("without an active bee the key is not taken", () => {
    render(<Harness />);
    const event = press(ctrl("w"));
    expect(event.defaultPrevented).toBe(false);
    expect(seen).toEqual(["w"]);
  });
});

describe("other shortcuts", () => {
  test("Ctrl+Shift+K is caught before the terminal sees it; Ctrl+K and Meta+K are the terminal's", () => {
    render(<Harness />);
    expect(press(ctrl("k", true), "terminal").defaultPrevented).toBe(true);
    expect(useUIStore.getState().paletteOpen).toBe(true);
    act(() => useUIStore.getState().setPaletteOpen(false));
    expect(press(ctrl("k"), "terminal").defaultPrevented).toBe(false);
    press({ key: "k", code: "KeyK", metaKey: true }, "terminal");
    expect(useUIStore.getState().paletteOpen).toBe(false);
    expect(seen).toEqual(["k", "k"]);
  });

  test("outside a terminal Ctrl+K and Ctrl+Shift+K both toggle the palette, and the field sees neither", () => {
    render(<Harness />);
    press(ctrl("k"));
    expect(useUIStore.getState().paletteOpen).toBe(true);
    press(ctrl("k", true));
    expect(useUIStore.getState().paletteOpen).toBe(false);
    // Caps Lock: the key text is a capital without Shift.
    press({ key: "K", code: "KeyK", ctrlKey: true });
    expect(useUIStore.getState().paletteOpen).toBe(true);
    expect(seen).toEqual([]);
  });

  test.each(["w", "e", "d", "k", "t", "o", "n", "g", "b"])("Ctrl+%s in a terminal is the bee's", (letter) => {
    seedStores([makeProject("p")], [makeBee("p/web", { projectId: "p" })]);
    render(<Harness />);
    const event = press(ctrl(letter), "terminal");
    expect(event.defaultPrevented).toBe(false);
    expect(seen).toEqual([letter]);
    const ui = useUIStore.getState();
    expect([ui.paletteOpen, ui.addCommandModal, ui.workspaceManageModal, ui.changesPanelBeeId]).toEqual([
      false,
      null,
      null,
      null,
    ]);
    expect(useBeeStore.getState().bees.has("p/web")).toBe(true);
  });

  test("Ctrl+\\ in a terminal is the bee's; Ctrl+Shift+\\ there and Ctrl+\\ elsewhere hide the sidebar", () => {
    render(<Harness />);
    press({ key: "\\", code: "Backslash", ctrlKey: true }, "terminal");
    expect(useUIStore.getState().sidebarOpen).toBe(true);
    press({ key: "|", code: "Backslash", ctrlKey: true, shiftKey: true }, "terminal");
    expect(useUIStore.getState().sidebarOpen).toBe(false);
    press({ key: "\\", code: "Backslash", ctrlKey: true });
    expect(useUIStore.getState().sidebarOpen).toBe(true);
    expect(seen).toEqual(["\\"]);
  });

  test.each<[string, KeyboardEventInit & { key: string }, Where, () => boolean]>([
    [
      "Ctrl+, from a terminal",
      { key: ",", code: "Comma", ctrlKey: true },
      "terminal",
      () => useUIStore.getState().settingsOpen,
    ],
    [
      "Ctrl+Shift+E from a terminal",
      ctrl("e", true),
      "terminal",
      () => useUIStore.getState().addCommandModal?.type === "agent",
    ],
    ["Ctrl+D in a field", ctrl("d"), "field", () => useUIStore.getState().addCommandModal?.type === "command"],
    ["Ctrl+Shift+N", ctrl("n", true), "terminal", () => useUIStore.getState().workspaceManageModal?.mode === "create"],
    ["Ctrl+G in a field", ctrl("g"), "field", () => useUIStore.getState().changesPanelBeeId === "p/web"],
  ])("%s", (_what, keys, where, done) => {
    seedStores([makeProject("p")], [makeBee("p/web", { projectId: "p" })]);
    render(<Harness />);
    expect(press(keys, where).defaultPrevented).toBe(true);
    expect(done()).toBe(true);
    expect(seen).toEqual([]);
  });

  test("the Super key is the desktop's: Meta with a letter is no shortcut", () => {
    seedStores([makeProject("p")], []);
    render(<Harness />);
    press({ key: "e", code: "KeyE", metaKey: true });
    expect(useUIStore.getState().addCommandModal).toBeNull();
  });

  test("mod+O loads the chosen folder's project file, else opens the setup dialog for it", async () => {
    fakeIpc.answers.set("plugin:dialog|open", () => "/srv/new");
    fakeIpc.answers.set("load_quab_config", () => {
      throw new Error("Failed to read");
    });
    render(<Harness />);
    press(ctrl("o"));
    await act(() => settle());
    expect(fakeIpc.calls[0].args).toMatchObject({ title: "Open Quab Project", directory: true });
    expect(useUIStore.getState().setupProjectDir).toBe("/srv/new");

    fakeIpc.answers.set("load_quab_config", () => ({ name: "New", bees: {} }));
    press(ctrl("o", true), "terminal");
    await act(() => settle());
    expect(useProjectStore.getState().projects.has("/srv/new")).toBe(true);
  });

  test("Ctrl+Shift+B opens the active bee's repository remote, when there is one", async () => {
    fakeIpc.answers.set("get_git_remote_url", () => "https://example.org/repo");
    fakeIpc.answers.set("plugin:shell|open", () => null);
    seedStores([makeProject("p")], [makeBee("p/web", { projectId: "p" })]);
    render(<Harness />);
    press(ctrl("b", true), "terminal");
    await act(() => settle());
    expect(fakeIpc.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["get_git_remote_url", { dir: "/w/p" }],
      ["plugin:shell|open", { path: "https://example.org/repo" }],
    ]);

    fakeIpc.reset();
    fakeIpc.answers.set("get_git_remote_url", () => "");
    press(ctrl("b"));
    await act(() => settle());
    expect(fakeIpc.commands()).toEqual(["get_git_remote_url"]);
  });

  test("Ctrl+Shift+T adds a terminal in the active project's folder", async () => {
    fakeIpc.answers.set("get_user_shell", () => "/bin/bash");
    seedStores([makeProject("p")], []);
    render(<Harness />);
    press(ctrl("t", true), "terminal");
    await act(() => settle());
    const [terminal] = [...useBeeStore.getState().bees.values()];
    expect(terminal).toMatchObject({ type: "terminal", workingDir: "/w/p", projectId: "p" });
    expect(useBeeStore.getState().activeBeeId).toBe(terminal.id);
  });
});

test("the handler leaves with the component", () => {
  const { unmount } = render(<Harness />);
  unmount();
  fireEvent.keyDown(document, { key: "k", code: "KeyK", ctrlKey: true });
  expect(useUIStore.getState().paletteOpen).toBe(false);
});
