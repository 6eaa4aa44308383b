// The place of a view's widget before it exists. A widget costs the page about as much memory as
// the rest of its view, and most mounted views belong to idle bees nobody looks at, so it is made
// only when something needs it: the first output of its bee (parsed at once, so queries are still
// answered and nothing is lost) or the first show of its view. The connection to the bee talks to
// the slot from the start; what it registers reaches every widget the slot makes.

import type { Terminal } from "@xterm/xterm";
import { usePaneSize } from "./paneSize";
import type { BridgeTerminal } from "./ptyBridge";

type InputHandler = (data: string) => void;

/** What the slot uses of a widget: its terminal, and an end to it with its add-ons. */
export interface SlotWidget {
  readonly terminal: Pick<
    Terminal,
    "cols" | "rows" | "write" | "clear" | "reset" | "onData" | "onBinary" | "onBell" | "onTitleChange" | "paste"
  >;
  dispose(): void;
}

/** The grid xterm.js gives a widget it makes, for a widget not made before any pane was measured. */
const UNMADE_COLS = 80;
const UNMADE_ROWS = 24;

export class WidgetSlot<W extends SlotWidget> implements BridgeTerminal {
  private widget: W | null = null;
  private readonly dataHandlers = new Set<InputHandler>();
  private readonly binaryHandlers = new Set<InputHandler>();
  private readonly bellHandlers = new Set<() => void>();
  private readonly titleHandlers = new Set<InputHandler>();
  private keyPressed = false;
  private userAction = false;
  private composed = false;

  /** `make` builds the widget; `made` hears of each one built, `null` once it is disposed. */
  constructor(
    private readonly make: () => W,
    private readonly made: (widget: W | null) => void,
  ) {}

  /** The widget if one was made. */
  get current(): W | null {
    return this.widget;
  }

  /** The widget, made now if it does not exist yet. */
  ensure(): W {
    if (this.widget) return this.widget;
    const widget = this.make();
    widget.terminal.onData((data) => this.dataHandlers.forEach((handler) => handler(data)));
    widget.terminal.onBinary((data) => this.binaryHandlers.forEach((handler) => handler(data)));
    widget.terminal.onBell(() => this.bellHandlers.forEach((handler) => handler()));
    widget.terminal.onTitleChange((title) => this.titleHandlers.forEach((handler) => handler(title)));
    this.widget = widget;
    this.made(widget);
    return widget;
  }

  /** Disposes the widget if one was made; a later `ensure` makes a new one. */
  dispose(): void {
    const widget = this.widget;
    if (!widget) return;
    this.widget = null;
    widget.dispose();
    this.made(null);
  }

  /**
   * A key event reaches the widget: the data events it fires before the current task ends are
   * typed, not answers from a parse (xterm.js parses in tasks of its own).
   */
  keyReachesWidget(): void {
    if (this.keyPressed) return;
    this.keyPressed = true;
    queueMicrotask(() => (this.keyPressed = false));
  }

  /** Pastes into the widget (bracketed when the program asked for it) as the user's input. */
  paste(text: string): void {
    const widget = this.ensure();
    this.userAction = true;
    try {
      widget.terminal.paste(text);
    } finally {
      this.userAction = false;
    }
  }

  /**
   * An input method ended its composition: xterm.js sends the committed text a task later, so
   * the data events of the next two tasks are the user's.
   */
  compositionEnded(): void {
    this.composed = true;
    setTimeout(() => setTimeout(() => (this.composed = false), 0), 0);
  }

  get typing(): boolean {
    return this.keyPressed || this.userAction || this.composed;
  }

  // A widget not made yet would be made at the pane's grid.
  get cols(): number {
    return this.widget?.terminal.cols ?? usePaneSize.getState().grid?.cols ?? UNMADE_COLS;
  }

  get rows(): number {
    return this.widget?.terminal.rows ?? usePaneSize.getState().grid?.rows ?? UNMADE_ROWS;
  }

  write(data: Uint8Array | string, parsed?: () => void): void {
    this.ensure().terminal.write(data, parsed);
  }

  // A widget not made yet holds nothing to clear.
  clear(): void {
    this.widget?.terminal.clear();
  }

  reset(): void {
    this.widget?.terminal.reset();
  }

  onData(handler: InputHandler): { dispose(): void } {
    return subscribe(this.dataHandlers, handler);
  }

  onBinary(handler: InputHandler): { dispose(): void } {
    return subscribe(this.binaryHandlers, handler);
  }

  onBell(handler: () => void): { dispose(): void } {
    return subscribe(this.bellHandlers, handler);
  }

  onTitleChange(handler: InputHandler): { dispose(): void } {
    return subscribe(this.titleHandlers, handler);
  }
}

function subscribe<A extends unknown[]>(
  handlers: Set<(...args: A) => void>,
  handler: (...args: A) => void,
): { dispose(): void } {
  // Each registration is its own entry, even when the same function registers twice.
  const entry = (...args: A) => handler(...args);
  handlers.add(entry);
  return { dispose: () => handlers.delete(entry) };
}
