import { act, fireEvent, render, screen } from "@testing-library/react";
import { ContextMenu } from "./ContextMenu";
import { menuPosition, openContextMenu, useContextMenuStore, type ContextMenuItem } from "./contextMenuState";

const item = (label: string, extra: Partial<ContextMenuItem> = {}): ContextMenuItem => ({
  label,
  action: vi.fn(),
  ...extra,
});

const isOpen = () => useContextMenuStore.getState().menu !== null;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

const WINDOW = { width: 1000, height: 700 };

test.each([
  ["well inside the window", 100, 100, 3, WINDOW, { left: 100, top: 100 }],
  ["at the lower right corner: moved left and up", 1000, 700, 4, WINDOW, { left: 812, top: 564 }],
  ["exactly at the right budget", 812, 50, 1, WINDOW, { left: 812, top: 50 }],
  ["with more rows than fit: clamped at the top", 50, 50, 30, WINDOW, { left: 50, top: 0 }],
  [
    "in a window narrower than the menu: clamped at the left",
    100,
    10,
    1,
    { width: 150, height: 700 },
    { left: 0, top: 10 },
  ],
])("menuPosition %s", (_name, x, y, n, viewport, expected) => {
  expect(menuPosition(x, y, n, viewport)).toEqual(expected);
});

test("rows show labels and hints; clicking one closes the menu and runs its action", () => {
  const start = item("Start", { shortcut: "Ctrl+1" });
  render(<ContextMenu />);
  act(() => openContextMenu(10, 10, [start, item("", { separator: true }), item("Remove", { danger: true })]));
  expect(screen.getByText("Ctrl+1")).toBeTruthy();
  expect(screen.getAllByRole("separator")).toHaveLength(1);
  expect(screen.getByText("Remove").closest("[role=menuitem]")!.className).toContain("danger");

  fireEvent.click(screen.getByText("Start"));
  expect(start.action).toHaveBeenCalledTimes(1);
  expect(isOpen()).toBe(false);
  expect(screen.queryByRole("menu")).toBeNull();
});

test("a disabled row neither runs its action nor closes the menu", () => {
  const stop = item("Stop", { disabled: true });
  render(<ContextMenu />);
  act(() => openContextMenu(10, 10, [stop]));
  fireEvent.click(screen.getByText("Stop"));
  expect(stop.action).not.toHaveBeenCalled();
  expect(isOpen()).toBe(true);
});

test("a disabled row with a submenu does not open it", () => {
  render(<ContextMenu />);
  act(() => openContextMenu(10, 10, [item("Add agent...", { disabled: true, children: [item("Claude")] })]));
  fireEvent.mouseEnter(screen.getByText("Add agent...").closest("[role=menuitem]")!);
  act(() => vi.advanceTimersByTime(500));
  expect(screen.queryByText("Claude")).toBeNull();
});

test("a new menu replaces the open one", () => {
  render(<ContextMenu />);
  act(() => openContextMenu(10, 10, [item("First")]));
  act(() => openContextMenu(20, 20, [item("Second")]));
  expect(screen.queryByText("First")).toBeNull();
  expect(screen.getByText("Second")).toBeTruthy();
});

test.each([
  ["Escape", () => fireEvent.keyDown(document.body, { key: "Escape" }), false],
  ["a press outside", () => fireEvent.mouseDown(document.body), false],
  ["a press inside", () => fireEvent.mouseDown(screen.getByText("Inside")), true],
  ["another key", () => fireEvent.keyDown(document.body, { key: "a" }), true],
])("after %s the menu stays open: %s", (_name, act_, staysOpen) => {
  render(<ContextMenu />);
  act(() => openContextMenu(10, 10, [item("Inside")]));
  act(act_);
  expect(isOpen()).toBe(staysOpen);
});

describe("submenus", () => {
  const setup = () => {
    const child = item("Claude");
    const parent = item("Add agent...", { children: [child] });
    render(<ContextMenu />);
    act(() => openContextMenu(10, 10, [parent]));
    return { parent, child, row: screen.getByText("Add agent...").closest("[role=menuitem]")! };
  };
  const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

  test("open 120 ms after the pointer enters the item", () => {
    const { row } = setup();
    fireEvent.mouseEnter(row);
    advance(119);
    expect(screen.queryByText("Claude")).toBeNull();
    advance(1);
    expect(screen.getByText("Claude")).toBeTruthy();
  });

  test("close 200 ms after the pointer leaves the item", () => {
    const { row } = setup();
    fireEvent.mouseEnter(row);
    advance(120);
    fireEvent.mouseLeave(row);
    advance(199);
    expect(screen.getByText("Claude")).toBeTruthy();
    advance(1);
    expect(screen.queryByText("Claude")).toBeNull();
  });

  test("stay open when the pointer moves into the submenu within 200 ms, close after leaving it", () => {
    const { row } = setup();
    fireEvent.mouseEnter(row);
    advance(120);
    fireEvent.mouseLeave(row);
    advance(150);
    const submenu = screen.getByText("Claude").closest("[role=menu]")!;
    fireEvent.mouseEnter(submenu);
    advance(500);
    expect(screen.getByText("Claude")).toBeTruthy();
    fireEvent.mouseLeave(submenu);
    advance(200);
    expect(screen.queryByText("Claude")).toBeNull();
  });

  test("leaving before the delay never opens it", () => {
    const { row } = setup();
    fireEvent.mouseEnter(row);
    advance(60);
    fireEvent.mouseLeave(row);
    advance(500);
    expect(screen.queryByText("Claude")).toBeNull();
  });

  test("a submenu item closes the menu and runs its action; the parent runs its own", () => {
    const { row, child, parent } = setup();
    fireEvent.mouseEnter(row);
    advance(120);
    fireEvent.click(screen.getByText("Claude"));
    expect(child.action).toHaveBeenCalledTimes(1);
    expect(parent.action).not.toHaveBeenCalled();
    expect(isOpen()).toBe(false);

    act(() => openContextMenu(10, 10, [parent]));
    fireEvent.click(screen.getByText("Add agent..."));
    expect(parent.action).toHaveBeenCalledTimes(1);
    expect(isOpen()).toBe(false);
  });
});
