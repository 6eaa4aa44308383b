// The one bridge between the UI and the native core: commands (invoke), events (listen, unlisten,
// emit) and channels for ordered byte streams (a bee's terminal output). Components and stores use
// only this module; it rests on window.__MARPLUNE__, which the core injects into the app's own page.

/** One batch entry from the core: channel id, running index, Base64 bytes. */
type ChannelEntry = [number, number, string];

interface Bridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  subscribe(subscriber: {
    event?: (name: string, payload: unknown) => void;
    channel?: (batch: ChannelEntry[]) => void;
  }): () => void;
}

declare global {
  interface Window {
    __MARPLUNE__?: Bridge;
  }
}

function bridge(): Bridge {
  const found = window.__MARPLUNE__;
  if (!found) throw new Error("the native bridge is not available on this page");
  return found;
}

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

/**
 * Calls a command of the core by name. Resolves with the command's result; rejects with the
 * core's plain error text (a string, for example "Process not found: <id>").
 */
export function invoke<T = unknown>(command: string, args: InvokeArgs = {}): Promise<T> {
  const prepared = args instanceof Uint8Array || args instanceof ArrayBuffer ? args : serializeArgs(args);
  return bridge().invoke(command, prepared) as Promise<T>;
}

// Channel objects travel as their reference text, the way the core reads them.
function serializeArgs(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) out[key] = value instanceof Channel ? value.toJSON() : value;
  return out;
}

// ---- events ----

export interface Event<T> {
  event: string;
  payload: T;
}
export type EventCallback<T> = (event: Event<T>) => void;
export type UnlistenFn = () => void;

const listeners = new Map<string, Set<EventCallback<unknown>>>();

function deliverEvent(name: string, payload: unknown): void {
  const callbacks = listeners.get(name);
  if (!callbacks) return;
  for (const callback of [...callbacks]) {
    try {
      callback({ event: name, payload });
    } catch (error) {
      console.error(`listener of ${name} failed`, error);
    }
  }
}

/** Calls `callback` for every event `name` from the core or the page itself, until unlistened. */
export async function listen<T>(name: string, callback: EventCallback<T>): Promise<UnlistenFn> {
  ensureSubscribed();
  let callbacks = listeners.get(name);
  if (!callbacks) listeners.set(name, (callbacks = new Set()));
  const entry = callback as EventCallback<unknown>;
  callbacks.add(entry);
  return () => unlisten(name, entry);
}

export function unlisten(name: string, callback: EventCallback<unknown>): void {
  const callbacks = listeners.get(name);
  if (!callbacks) return;
  callbacks.delete(callback);
  if (callbacks.size === 0) listeners.delete(name);
}

/** Sends an event to every listener (through the core, so native listeners would see it too). */
export async function emit(name: string, payload?: unknown): Promise<void> {
  ensureSubscribed();
  await invoke("plugin:event|emit", { event: name, payload: payload ?? null });
}

// ---- channels ----

const channels = new Map<number, Channel<ArrayLike<number>>>();
let nextChannelId = 1;

/**
 * An ordered stream of byte messages from the core (one per chunk of a bee's output). Messages
 * carry a running index and are handed to `onmessage` strictly in index order. A message is a
 * Uint8Array of the chunk's bytes (array-like, like the byte arrays command replies carry).
 */
export class Channel<T extends ArrayLike<number> = Uint8Array> {
  readonly id: number;
  onmessage: (bytes: T) => void = () => {};
  private expected = 0;
  private early = new Map<number, Uint8Array>();

  constructor(onmessage?: (bytes: T) => void) {
    ensureSubscribed();
    this.id = nextChannelId++;
    if (onmessage) this.onmessage = onmessage;
    channels.set(this.id, this as unknown as Channel<ArrayLike<number>>);
  }

  /** Stops delivery; the core's later messages for this channel are dropped. */
  close(): void {
    channels.delete(this.id);
    this.early.clear();
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }

  /** @internal */
  receive(index: number, bytes: Uint8Array): void {
    if (index < this.expected) return;
    this.early.set(index, bytes);
    for (let next = this.early.get(this.expected); next; next = this.early.get(this.expected)) {
      this.early.delete(this.expected);
      this.expected += 1;
      try {
        this.onmessage(next as unknown as T);
      } catch (error) {
        console.error(`channel ${this.id} handler failed`, error);
      }
    }
  }
}

export function decodeBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function deliverChannels(batch: ChannelEntry[]): void {
  for (const [id, index, base64] of batch) channels.get(id)?.receive(index, decodeBase64(base64));
}

let subscribed = false;
function ensureSubscribed(): void {
  if (subscribed) return;
  bridge().subscribe({ event: deliverEvent, channel: deliverChannels });
  subscribed = true;
}

// ---- plugins of the window layer, as the UI calls them ----

/** Files dropped on the window, with their absolute paths in drop order. */
export function onFileDrop(callback: (paths: string[]) => void): Promise<UnlistenFn> {
  return listen<{ paths: string[] }>("window:file-drop", (event) => callback(event.payload.paths));
}

export const windowControls = {
  setTitle: (title: string) => invoke<null>("plugin:window|set_title", { title }),
  setTheme: (theme: "light" | "dark" | null) => invoke<null>("plugin:window|set_theme", { theme }),
  startDragging: () => invoke<null>("plugin:window|start_dragging"),
  toggleMaximize: () => invoke<null>("plugin:window|internal_toggle_maximize"),
};

export type MessageKind = "info" | "warning" | "error";

export const dialogs = {
  message: (message: string, options: { title?: string; kind?: MessageKind } = {}) =>
    invoke<boolean>("plugin:dialog|message", { message, ...options, buttons: "Ok" }).then(() => undefined),
  ask: (message: string, options: { title?: string; kind?: MessageKind } = {}) =>
    invoke<boolean>("plugin:dialog|message", { message, ...options, buttons: "YesNo" }),
  confirm: (message: string, options: { title?: string; kind?: MessageKind } = {}) =>
    invoke<boolean>("plugin:dialog|message", { message, ...options, buttons: "OkCancel" }),
  open: (options: { title?: string; directory?: boolean; multiple?: boolean; defaultPath?: string } = {}) =>
    invoke<string | string[] | null>("plugin:dialog|open", options),
};

export const notifications = {
  isPermissionGranted: () => invoke<boolean>("plugin:notification|is_permission_granted"),
  requestPermission: () => invoke<"granted" | "denied">("plugin:notification|request_permission"),
  send: (title: string, body: string) => invoke<null>("plugin:notification|notify", { title, body }),
};

/** Opens a mailto:, tel:, http:// or https:// address with the desktop's handler. */
export const openUrl = (url: string) => invoke<null>("plugin:shell|open", { path: url });

export const processControls = {
  exit: (code = 0) => invoke<null>("plugin:process|exit", { code }),
  relaunch: () => invoke<null>("plugin:process|restart"),
};
