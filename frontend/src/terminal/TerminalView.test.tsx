// The view with the real xterm.js widget and add-ons in jsdom (which lays out nothing, so fitting
// does nothing); only the native bridge is a stand-in.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import type { Terminal } from "@xterm/xterm";
import { FakeChannel, fakeIpc, settle } from "../testing/fakeIpc";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUIStore } from "../stores/uiStore";
import { CURSOR_REST_AFTER_MS, CURSOR_RESTING_CLASS } from "./cursorRest";
import { TerminalView } from "./TerminalView";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const created = vi.hoisted(() => [] as Terminal[]);
vi.mock("@xterm/xterm", async (importOriginal) => {
  const real = await importOriginal<typeof import("@xterm/xterm")>();
  class TrackedTerminal extends real.Terminal {
    constructor(...args: ConstructorParameters<typeof real.Terminal>) {
      super(...args);
      created.push(this);
    }
  }
  return { ...real, Terminal: TrackedTerminal };
});

const agentBee: BeeRecord = {
  id: "p/claude",
  name: "claude",
  command: "claude",
  workingDir: "/p",
  status: "stopped",
  exitCode: null,
  pid: null,
  group: null,
  type: "agent",
  projectId: "p",
  startedAt: null,
};

// Whether the core reports output that went by a hidden view, when it is shown again.
let outputWentBy = true;
function answerCore(status = "stopped") {
  fakeIpc.answers.set("get_bee_status", () => ({ status }));
  fakeIpc.answers.set("attach_channel", () => []);
  fakeIpc.answers.set("filter_channel", (args) => (args!.queriesOnly ? false : outputWentBy));
  for (const cmd of ["spawn_bee", "kill_bee", "write_pty", "resize_pty", "copy_image_to_clipboard"]) {
    fakeIpc.answers.set(cmd, () => null);
  }
}

const latest = () => created[created.length - 1];
const writtenTo = (beeId = "p/claude") =>
  fakeIpc.calls
    .filter((c) => c.cmd === "write_pty" && c.args!.beeId === beeId)
    .map((c) => new TextDecoder().decode(Uint8Array.from(c.args!.data as number[])));
const output = (text: string) => act(() => new Promise<void>((resolve) => latest().write(text, resolve)));
/** Output of the bee, as its channel hands it to the view. */
const beeOutput = (text: string) =>
  act(() => FakeChannel.open.forEach((channel) => channel.onmessage(new TextEncoder().encode(text))));

/** A key event as the widget's hidden text field receives it; false when it was cancelled. */
function press(init: KeyboardEventInit): boolean {
  return latest().textarea!.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
}

async function mount(props: Partial<Parameters<typeof TerminalView>[0]> = {}) {
  const view = render(
    <TerminalView beeId="p/claude" name="claude" config={{ command: "claude" }} autoSpawn={false} {...props} />,
  );
  await act(() => settle());
  return view;
}

beforeEach(() => {
  fakeIpc.reset();
  created.length = 0;
  outputWentBy = true;
  useBeeStore.setState({ bees: new Map([[agentBee.id, agentBee]]), activeBeeId: null });
  useUIStore.setState({ theme: "dark" });
  answerCore();
});

test("a stopped bee shows the overlay; Start spawns it and the overlay goes", async () => {
  await mount();
  expect(screen.getByTestId("stopped-overlay").textContent).toContain("Stopped");
  expect(fakeIpc.commands()).not.toContain("spawn_bee");

  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    await settle();
  });
  expect(fakeIpc.commands().filter((c) => c === "kill_bee" || c === "spawn_bee")).toEqual(["kill_bee", "spawn_bee"]);
  expect(screen.queryByTestId("stopped-overlay")).toBeNull();
  // The first keys after Start go to the bee, not to the button that is gone.
  expect(document.activeElement).toBe(latest().textarea);
});

test("a hidden view draws no overlay until it is shown", async () => {
  const { rerender } = render(
    <TerminalView
      beeId={agentBee.id}
      name="claude"
      config={{ command: "claude" }}
      autoSpawn={false}
      isVisible={false}
    />,
  );
  await act(() => settle());
  expect(screen.queryByTestId("stopped-overlay")).toBeNull();
  rerender(
    <TerminalView beeId={agentBee.id} name="claude" config={{ command: "claude" }} autoSpawn={false} isVisible />,
  );
  await act(() => settle());
  expect(screen.getByTestId("stopped-overlay")).not.toBeNull();
});

test("a failed spawn shows the core's text in the overlay and keeps Start", async () => {
  fakeIpc.answers.set("spawn_bee", () => {
    throw new Error("PTY error: Failed to spawn: No such file or directory");
  });
  await mount({ autoSpawn: true });
  expect(screen.getByRole("alert").textContent).toBe("PTY error: Failed to spawn: No such file or directory");
  expect(screen.getByRole("button", { name: "Start" })).toBeTruthy();
});

test("the widget takes the settings' fonts and follows the theme", async () => {
  await mount();
  const { options } = latest();
  expect(options).toMatchObject({
    fontSize: 13,
    fontWeight: 400,
    fontWeightBold: 600,
    lineHeight: 1,
    letterSpacing: 0,
  });
  expect(options.cursorBlink).toBe(true);
  expect(options.fontFamily).toContain("ui-monospace");
  expect(options.theme!.background).toBe("#0C0A06");
  act(() => useSettingsStore.getState().setTheme("light"));
  expect(latest().options.theme!.background).toBe("#FEFCF8");
});

test("Shift+Enter sends ESC [13;2u and no carriage return; other keys still reach the bee", async () => {
  answerCore("running");
  await mount();
  expect(press({ key: "Enter", code: "Enter", keyCode: 13, shiftKey: true } as KeyboardEventInit)).toBe(false);
  press({ key: "a", code: "KeyA", keyCode: 65 } as KeyboardEventInit);
  await act(() => settle());
  expect(writtenTo()).toEqual(["\x1b[13;2u", "a"]);
});

test("Ctrl+C copies a selection and sends nothing; without one an agent gets nothing", async () => {
  const writeText = vi.fn(async () => {});
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  answerCore("running");
  await mount();
  await output("hello world\r\nsecond line");
  latest().selectLines(0, 1);
  // The webview's own copy, run when the key is not cancelled, put the lines back joined by a blank.
  expect(press({ key: "c", code: "KeyC", keyCode: 67, ctrlKey: true } as KeyboardEventInit)).toBe(false);
  expect(writeText).toHaveBeenCalledWith("hello world\nsecond line");
  expect(latest().hasSelection()).toBe(false);
  press({ key: "c", code: "KeyC", keyCode: 67, ctrlKey: true } as KeyboardEventInit);
  await act(() => settle());
  expect(writtenTo()).toEqual([]);
});

test("Ctrl+V pastes the clipboard image's path and stops the browser's own paste", async () => {
  fakeIpc.answers.set("read_clipboard_image", () => "/tmp/marplune-clipboard/c.png");
  answerCore("running");
  await mount();
  expect(press({ key: "v", code: "KeyV", keyCode: 86, ctrlKey: true } as KeyboardEventInit)).toBe(false);
  await act(() => settle());
  expect(writtenTo()).toEqual(["/tmp/marplune-clipboard/c.png"]);
});

test("Ctrl+Shift+F opens the search; the counter counts the buffer and wraps both ways", async () => {
  await mount();
  await output("error one\r\nno Error\r\nfine");
  act(() => {
    press({ key: "F", code: "KeyF", keyCode: 70, ctrlKey: true, shiftKey: true } as KeyboardEventInit);
  });
  const field = await screen.findByPlaceholderText("Search...");
  await act(async () => {
    fireEvent.change(field, { target: { value: "error" } });
    await settle();
  });
  const counter = () => screen.getByTestId("search-counter").textContent;
  expect(counter()).toBe("1/2");
  await act(async () => fireEvent.keyDown(field, { key: "Enter" }));
  expect(counter()).toBe("2/2");
  await act(async () => fireEvent.click(screen.getByTitle("Next (Enter)")));
  expect(counter()).toBe("1/2");
  await act(async () => fireEvent.keyDown(field, { key: "Enter", shiftKey: true }));
  expect(counter()).toBe("2/2");
  await act(async () => fireEvent.change(field, { target: { value: "nowhere" } }));
  expect(counter()).toBe("0/0");
  await act(async () => fireEvent.keyDown(field, { key: "Enter" }));
  expect(counter()).toBe("0/0");
  await act(async () => fireEvent.change(field, { target: { value: "" } }));
  expect(counter()).toBe("");
  await act(async () => fireEvent.keyDown(field, { key: "Escape" }));
  expect(screen.queryByPlaceholderText("Search...")).toBeNull();
});

test("an agent's title renames it until the user renames it", async () => {
  await mount();
  await output("\x1b]2;✳ Fixing the login bug\x07");
  expect(useBeeStore.getState().bees.get("p/claude")!.name).toBe("Fixing the login bug");
  act(() => useBeeStore.getState().renameBee("p/claude", "mine"));
  await output("\x1b]2;✳ Another task\x07");
  expect(useBeeStore.getState().bees.get("p/claude")!.name).toBe("mine");
});

test("only the visible view takes a drop, and a repeat within 500 ms is ignored", async () => {
  answerCore("running");
  await mount({ beeId: "p/claude", isVisible: true });
  await mount({ beeId: "p/hidden", isVisible: false });
  act(() => fakeIpc.fire("window:file-drop", { paths: ["/docs/a b.txt"] }));
  act(() => fakeIpc.fire("window:file-drop", { paths: ["/docs/c.txt"] }));
  await act(() => settle());
  expect(writtenTo("p/hidden")).toEqual([]);
  expect(writtenTo()).toEqual(["'/docs/a b.txt'"]);
});

test("unmounting disposes the widget and leaves the bee running", async () => {
  answerCore("running");
  const view = await mount();
  const element = latest().element!;
  view.unmount();
  expect(element.isConnected).toBe(false);
  expect(fakeIpc.commands()).not.toContain("kill_bee");
});

test("in strict mode the view keeps one live widget and spawns its bee once", async () => {
  render(
    <StrictMode>
      <TerminalView beeId="p/claude" name="claude" config={{ command: "claude" }} />
    </StrictMode>,
  );
  await act(() => settle());
  const live = created.filter((t) => t.element?.isConnected);
  expect(live).toHaveLength(1);
  expect(fakeIpc.commands().filter((c) => c === "spawn_bee")).toHaveLength(1);
  expect(fakeIpc.listeners.get("bee:status:p/claude")).toHaveLength(1);
  expect(fakeIpc.listeners.get("window:file-drop")).toHaveLength(1);
});

describe("a hidden view", () => {
  const observed: Element[] = [];
  beforeEach(() => {
    observed.length = 0;
    vi.stubGlobal(
      "ResizeObserver",
      class {
        observe(element: Element) {
          observed.push(element);
        }
        disconnect() {
          observed.length = 0;
        }
      },
    );
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const viewOf = (visible: boolean) => (
    <TerminalView beeId="p/claude" name="claude" config={{ command: "claude" }} autoSpawn={false} isVisible={visible} />
  );

  test("makes no widget for an idle bee until it is shown", async () => {
    answerCore("running");
    const view = render(viewOf(false));
    await act(() => settle());
    expect(fakeIpc.commands()).toContain("attach_channel");
    expect(created).toHaveLength(0);

    view.rerender(viewOf(true));
    await act(() => settle());
    expect(created).toHaveLength(1);
    expect(latest().element?.parentElement).toBe(view.container.querySelector(".quab-terminal-container"));
  });

  test("draws its status bar from its first show on, and keeps it when hidden again", async () => {
    const withBar = (visible: boolean) => (
      <TerminalView
        beeId="p/claude"
        name="claude"
        config={{ command: "claude" }}
        autoSpawn={false}
        isVisible={visible}
        renderStatusBar={(bar) => <div data-testid="bar">{String(bar.isVisible)}</div>}
      />
    );
    const view = render(withBar(false));
    await act(() => settle());
    expect(screen.queryByTestId("bar")).toBeNull();
    view.rerender(withBar(true));
    expect(screen.getByTestId("bar").textContent).toBe("true");
    view.rerender(withBar(false));
    expect(screen.getByTestId("bar").textContent).toBe("false");
  });

  test("makes no widget for what its bee prints, draws, blinks and watches nothing, and replays it once shown", async () => {
    answerCore("running");
    const view = render(viewOf(false));
    await act(() => settle());
    expect(observed).toEqual([]);
    expect(fakeIpc.listeners.get("window:file-drop") ?? []).toHaveLength(0);

    act(() => useUIStore.setState({ resolvedTheme: "light" }));
    await beeOutput("not parsed while hidden");
    expect(created).toHaveLength(0);
    fakeIpc.answers.set("attach_channel", () => Array.from(new TextEncoder().encode("kept while hidden")));

    view.rerender(viewOf(true));
    await act(() => settle());
    expect(created).toHaveLength(1);
    const terminal = latest();
    expect(terminal.options.theme!.background).toBe("#FEFCF8");
    expect(terminal.options.cursorBlink).toBe(true);
    expect(observed).toHaveLength(1);
    expect(fakeIpc.listeners.get("window:file-drop")).toHaveLength(1);
    await vi.waitFor(() =>
      expect(terminal.buffer.active.getLine(0)?.translateToString(true)).toBe("kept while hidden"),
    );

    const refresh = vi.spyOn(terminal, "refresh");
    view.rerender(viewOf(false));
    await act(() => settle());
    expect(terminal.options.cursorBlink).toBe(false);
    expect(observed).toEqual([]);
    expect(fakeIpc.listeners.get("window:file-drop") ?? []).toHaveLength(0);
    act(() => useUIStore.setState({ resolvedTheme: "dark" }));
    await act(() => settle());
    expect(refresh).not.toHaveBeenCalled();
  });

  test("only a shown view's cursor comes to rest, and hiding the view ends the rest", async () => {
    vi.useFakeTimers();
    const view = render(viewOf(false));
    await act(() => settle());
    const container = view.container.querySelector(".quab-terminal-container")!;
    const resting = () => container.classList.contains(CURSOR_RESTING_CLASS);
    await act(() => vi.advanceTimersByTimeAsync(2 * CURSOR_REST_AFTER_MS));
    expect(resting()).toBe(false);
    expect(vi.getTimerCount()).toBe(0);

    view.rerender(viewOf(true));
    await act(() => vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS));
    expect(resting()).toBe(true);

    view.rerender(viewOf(false));
    await act(() => settle());
    expect(resting()).toBe(false);
  });

  test("holds no widget DOM until first shown, then opens, fits and sizes the bee; hiding lifts it out", async () => {
    answerCore("running");
    fakeIpc.answers.set("attach_channel", () => Array.from(new TextEncoder().encode("replayed once shown")));
    const view = render(viewOf(false));
    await act(() => settle());
    const container = view.container.querySelector(".quab-terminal-container")!;
    expect(created).toHaveLength(0);
    expect(container.childElementCount).toBe(0);
    const resizesBefore = fakeIpc.commands().filter((c) => c === "resize_pty").length;

    view.rerender(viewOf(true));
    await act(() => settle());
    const terminal = latest();
    await vi.waitFor(() =>
      expect(terminal.buffer.active.getLine(0)?.translateToString(true)).toBe("replayed once shown"),
    );
    const element = terminal.element!;
    expect(element.parentElement).toBe(container);
    expect(document.activeElement).toBe(terminal.textarea);
    await vi.waitFor(() =>
      expect(fakeIpc.commands().filter((c) => c === "resize_pty").length).toBeGreaterThan(resizesBefore),
    );

    view.rerender(viewOf(false));
    await act(() => settle());
    expect(element.isConnected).toBe(false);
    expect(document.activeElement).not.toBe(terminal.textarea);
    await output("\r\nwhile hidden again");

    // Nothing went by meanwhile: the widget is kept as it is.
    outputWentBy = false;
    view.rerender(viewOf(true));
    await act(() => settle());
    expect(terminal.element).toBe(element);
    expect(element.parentElement).toBe(container);
    expect(terminal.buffer.active.getLine(1)?.translateToString(true)).toBe("while hidden again");
  });
});

describe("restarts", () => {
  const screenText = () => {
    const buffer = latest().buffer.active;
    return Array.from({ length: buffer.length }, (_, i) => buffer.getLine(i)!.translateToString(true)).join("\n");
  };
  const restartVia = async (event: string) => {
    await act(async () => {
      fakeIpc.fire(`${event}:p/claude`, {});
      await settle();
    });
  };

  // An automatic restart must not clear the widget, or the crash message is gone 2 s after the
  // crash; and output kept only in the widget is gone at the next replay, so the core keeps it.
  test("an automatic restart keeps the crashed run's output and marks the restart; the user's restart clears", async () => {
    answerCore("running");
    await mount({ config: { command: "claude", auto_restart: true } });
    await output("\x1b[?1049hfull screen\x1b[?1049l");
    await output("Error: port in use\r\n");
    await restartVia("bee:auto-restart");
    const spawns = fakeIpc.calls.filter((c) => c.cmd === "spawn_bee");
    expect(spawns).toHaveLength(1);
    expect(fakeIpc.commands()).not.toContain("kill_bee");
    const separator = spawns[0].args!.separator as string;
    expect(separator).toContain("restarted automatically after a crash");
    // The core sends the separator on the new run's channel first.
    await beeOutput(separator);
    await output("");
    expect(screenText()).toMatch(/Error: port in use\n+── restarted automatically after a crash ──/);

    await restartVia("bee:manual-restart");
    await output("");
    expect(screenText()).not.toContain("Error: port in use");
  });
});

describe("X selections", () => {
  /** A middle click on the widget, with the webview's own paste of its clipboard in between. */
  function middleClick(init: MouseEventInit = {}) {
    const terminal = latest();
    const mouse = (type: string) =>
      terminal.element!.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 1, ...init }));
    const pressed = mouse("mousedown");
    const webviewPaste = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(webviewPaste, "clipboardData", { value: { getData: () => "the clipboard" } });
    terminal.textarea!.dispatchEvent(webviewPaste);
    mouse("mouseup");
    return pressed;
  }

  test("a middle click pastes PRIMARY once, as a paste; the webview's own paste is held back", async () => {
    fakeIpc.answers.set("read_primary_selection", () => "line one\nline two");
    answerCore("running");
    await mount();
    expect(middleClick()).toBe(false);
    await act(() => settle());
    expect(writtenTo()).toEqual(["line one\rline two"]);
  });

  test("a program reading the mouse gets the middle click; with Shift it pastes", async () => {
    fakeIpc.answers.set("read_primary_selection", () => "picked");
    answerCore("running");
    await mount();
    await output("\x1b[?1000h");
    middleClick();
    await act(() => settle());
    expect(fakeIpc.commands()).not.toContain("read_primary_selection");
    expect(writtenTo()).not.toContain("the clipboard");
    middleClick({ shiftKey: true });
    await act(() => settle());
    expect(writtenTo()).toContain("picked");
  });

  test("a selection sets PRIMARY to the widget's text with its line breaks, the latest last", async () => {
    fakeIpc.answers.set("write_primary_selection", () => null);
    answerCore("running");
    await mount();
    await output("hello world\r\nsecond line");
    // A drag changes the selection at every move: a write waiting for the one in flight is replaced.
    latest().selectLines(0, 1);
    latest().selectLines(1, 1);
    latest().selectLines(0, 0);
    latest().clearSelection();
    await act(() => settle());
    const written = fakeIpc.calls.filter((c) => c.cmd === "write_primary_selection").map((c) => c.args!.text);
    expect(written).toEqual(["hello world\nsecond line", "hello world"]);
  });
});
