import { act, fireEvent, render, screen } from "@testing-library/react";
import { fakeIpc, settle } from "../../testing/fakeIpc";
import { useBeeStore, type BeeRecord } from "../../stores/beeStore";
import { FILE_DROP_EVENT, TerminalView } from "./TerminalView";

vi.mock("../../ipc", async () => (await import("../../testing/fakeIpc")).fakeIpcModule);

// jsdom cannot lay out or paint xterm.js; this stand-in keeps what the view hands to the widget.
const widgets = vi.hoisted(() => [] as FakeWidget[]);
interface FakeWidget {
  options: Record<string, unknown>;
  keyHandler: (e: KeyboardEvent) => boolean;
  titleHandler: (t: string) => void;
  osc: Map<number, (data: string) => boolean>;
  pasted: string[];
  lines: string[];
  selection: string;
  disposed: boolean;
}

vi.mock("@xterm/xterm", () => {
  class Terminal {
    cols = 80;
    rows = 24;
    state: FakeWidget;
    parser = { registerOscHandler: (code: number, h: (d: string) => boolean) => this.state.osc.set(code, h) };
    buffer = {
      active: {
        get length() {
          return widgets[widgets.length - 1].lines.length;
        },
        getLine: (i: number) => ({ translateToString: () => this.state.lines[i] }),
      },
    };
    constructor(options: Record<string, unknown>) {
      this.state = {
        options,
        keyHandler: () => true,
        titleHandler: () => {},
        osc: new Map(),
        pasted: [],
        lines: [],
        selection: "",
        disposed: false,
      };
      widgets.push(this.state);
    }
    get options() {
      return this.state.options;
    }
    set options(o) {
      this.state.options = o;
    }
    open() {}
    loadAddon() {}
    attachCustomKeyEventHandler(h: (e: KeyboardEvent) => boolean) {
      this.state.keyHandler = h;
    }
    onTitleChange(h: (t: string) => void) {
      this.state.titleHandler = h;
    }
    onBell() {}
    onData() {
      return { dispose() {} };
    }
    onBinary() {
      return { dispose() {} };
    }
    write() {}
    clear() {}
    reset() {}
    refresh() {}
    focus() {}
    hasSelection() {
      return this.state.selection !== "";
    }
    getSelection() {
      return this.state.selection;
    }
    clearSelection() {
      this.state.selection = "";
    }
    paste(text: string) {
      this.state.pasted.push(text);
    }
    dispose() {
      this.state.disposed = true;
    }
  }
  return { Terminal };
});
vi.mock("@xterm/addon-fit", () => ({ FitAddon: class { fit() {} } }));
vi.mock("@xterm/addon-web-links", () => ({ WebLinksAddon: class {} }));
vi.mock("@xterm/addon-search", () => ({
  SearchAddon: class {
    findNext = () => true;
    findPrevious = () => true;
    clearDecorations() {}
    onDidChangeResults = () => ({ dispose() {} });
  },
}));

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

function answerCore(status = "stopped") {
  fakeIpc.answers.set("get_bee_status", () => ({ status }));
  for (const cmd of ["spawn_bee", "kill_bee", "write_pty", "resize_pty", "copy_image_to_clipboard"]) {
    fakeIpc.answers.set(cmd, () => null);
  }
}

const keydown = (init: Partial<KeyboardEventInit>) => new KeyboardEvent("keydown", init);
const written = () =>
  fakeIpc.calls
    .filter((c) => c.cmd === "write_pty")
    .map((c) => new TextDecoder().decode(Uint8Array.from(c.args!.data as number[])));

async function mount(props: Partial<Parameters<typeof TerminalView>[0]> = {}) {
  const view = render(
    <TerminalView beeId="p/claude" name="claude" config={{ command: "claude" }} autoSpawn={false} {...props} />,
  );
  await act(() => settle());
  return view;
}

beforeEach(() => {
  fakeIpc.reset();
  widgets.length = 0;
  useBeeStore.setState({ bees: new Map([[agentBee.id, agentBee]]), activeBeeId: null });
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
});

test("a failed spawn shows the core's text in the overlay and keeps Start", async () => {
  fakeIpc.answers.set("spawn_bee", () => {
    throw new Error("PTY error: Failed to spawn: No such file or directory");
  });
  await mount({ autoSpawn: true });
  expect(screen.getByRole("alert").textContent).toBe("PTY error: Failed to spawn: No such file or directory");
  expect(screen.getByRole("button", { name: "Start" })).toBeTruthy();
});

test("the widget gets the settings' fonts and the palette, and swallows only plain colour queries", async () => {
  await mount();
  const w = widgets[widgets.length - 1];
  expect(w.options).toMatchObject({
    fontSize: 13,
    fontWeight: 400,
    fontWeightBold: 600,
    lineHeight: 1,
    letterSpacing: 0,
    cursorBlink: true,
  });
  expect(String(w.options.fontFamily)).toContain("ui-monospace");
  expect((w.options.theme as { background: string }).background).toMatch(/^#(0C0A06|FEFCF8)$/);
  expect(w.osc.get(11)!("?")).toBe(true);
  expect(w.osc.get(10)!("?")).toBe(true);
  expect(w.osc.get(11)!("#112233")).toBe(false);
});

test("Shift+Enter sends ESC [13;2u and nothing else", async () => {
  await mount();
  const w = widgets[widgets.length - 1];
  expect(w.keyHandler(keydown({ key: "Enter", shiftKey: true }))).toBe(false);
  await act(() => settle());
  expect(written()).toEqual(["\x1b[13;2u"]);
});

test("Ctrl+F opens the search; the counter counts the buffer and wraps both ways", async () => {
  await mount();
  const w = widgets[widgets.length - 1];
  w.lines = ["error one", "no Error", "fine"];
  act(() => {
    w.keyHandler(keydown({ key: "f", code: "KeyF", ctrlKey: true }));
  });
  const field = screen.getByPlaceholderText("Search...");
  fireEvent.change(field, { target: { value: "error" } });
  const counter = () => screen.getByTestId("search-counter").textContent;
  expect(counter()).toBe("1/2");
  fireEvent.keyDown(field, { key: "Enter" });
  expect(counter()).toBe("2/2");
  fireEvent.click(screen.getByTitle("Next (Enter)"));
  expect(counter()).toBe("1/2");
  fireEvent.keyDown(field, { key: "Enter", shiftKey: true });
  expect(counter()).toBe("2/2");
  fireEvent.change(field, { target: { value: "" } });
  expect(screen.queryByTestId("search-counter")).toBeNull();
  fireEvent.keyDown(field, { key: "Escape" });
  expect(screen.queryByPlaceholderText("Search...")).toBeNull();
});

test("an agent's title renames it until the user renames it", async () => {
  await mount();
  const w = widgets[widgets.length - 1];
  act(() => w.titleHandler("✳ Fixing the login bug"));
  expect(useBeeStore.getState().bees.get("p/claude")!.name).toBe("Fixing the login bug");
  act(() => useBeeStore.getState().renameBee("p/claude", "mine"));
  act(() => w.titleHandler("✳ Another task"));
  expect(useBeeStore.getState().bees.get("p/claude")!.name).toBe("mine");
});

test("only the visible view takes a drop, and a repeat within 500 ms is ignored", async () => {
  await mount({ beeId: "p/claude", isVisible: true });
  await mount({ beeId: "p/hidden", isVisible: false });
  act(() => fakeIpc.fire(FILE_DROP_EVENT, { paths: ["/docs/a b.txt"] }));
  act(() => fakeIpc.fire(FILE_DROP_EVENT, { paths: ["/docs/c.txt"] }));
  await act(() => settle());
  expect(fakeIpc.calls.filter((c) => c.cmd === "write_pty").map((c) => c.args!.beeId)).toEqual(["p/claude"]);
  expect(written()).toEqual(["'/docs/a b.txt'"]);
});

test("unmounting disposes the widget and leaves the bee running", async () => {
  answerCore("running");
  fakeIpc.answers.set("attach_channel", () => []);
  const view = await mount();
  view.unmount();
  expect(widgets.every((w) => w.disposed)).toBe(true);
  expect(fakeIpc.commands()).not.toContain("kill_bee");
});

test("Ctrl+C with a selection copies it and sends nothing", async () => {
  const writeText = vi.fn(async () => {});
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  await mount();
  const w = widgets[widgets.length - 1];
  w.selection = "copied text";
  expect(w.keyHandler(keydown({ key: "c", ctrlKey: true }))).toBe(false);
  await act(() => settle());
  expect(writeText).toHaveBeenCalledWith("copied text");
  expect(w.selection).toBe("");
  expect(written()).toEqual([]);
});

test("Ctrl+V pastes the first clipboard source into the widget", async () => {
  fakeIpc.answers.set("read_clipboard_image", () => "/tmp/marplune-clipboard/c.png");
  await mount();
  const w = widgets[widgets.length - 1];
  const event = keydown({ key: "v", ctrlKey: true, cancelable: true });
  expect(w.keyHandler(event)).toBe(false);
  expect(event.defaultPrevented).toBe(true);
  await act(() => settle());
  expect(w.pasted).toEqual(["/tmp/marplune-clipboard/c.png"]);
});

test("a theme change replaces the palette", async () => {
  const { useUIStore } = await import("../../stores/uiStore");
  act(() => useUIStore.setState({ theme: "dark" }));
  await mount();
  const w = widgets[widgets.length - 1];
  expect((w.options.theme as { background: string }).background).toBe("#0C0A06");
  act(() => useUIStore.setState({ theme: "light" }));
  expect((w.options.theme as { background: string }).background).toBe("#FEFCF8");
});
