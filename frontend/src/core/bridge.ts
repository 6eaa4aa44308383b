// The transport between the page and the native core: calls by name (invoke), events (listen,
// unlisten, emit) and channels for ordered byte streams (a bee's terminal output). It rests on
// window.__MARPLUNE__, which the core injects into the app's own page. Only the typed calls of
// this folder use it; stores and components call those, never this module.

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

export type InvokeArgs = object;

/**
 * Calls a command of the core by name. Resolves with the command's result; rejects with the
 * core's plain error text (a string, for example "Process not found: <id>").
 */
export function invoke<T = unknown>(command: string, args: InvokeArgs = {}): Promise<T> {
  const prepared = args instanceof Uint8Array || args instanceof ArrayBuffer ? args : serializeArgs(args);
  return bridge().invoke(command, prepared) as Promise<T>;
}

// Channel objects travel as their reference text, the way the core reads them.
function serializeArgs(args: object): Record<string, unknown> {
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

const channels = new Map<number, Channel>();
let nextChannelId = 1;

/**
 * An ordered stream of byte messages from the core (one per chunk of a bee's output). Messages
 * carry a running index and are handed to `onmessage` strictly in index order, each as the
 * Uint8Array decoded from the batch, handed on without a copy.
 *
 * A channel stays registered until `close`: its owner must close it when the connection it
 * serves ends, or the handler and everything it holds stay reachable.
 */
export class Channel {
  readonly id: number;
  onmessage: (bytes: Uint8Array) => void = () => {};
  private expected = 0;
  private early = new Map<number, Uint8Array>();

  constructor(onmessage?: (bytes: Uint8Array) => void) {
    ensureSubscribed();
    this.id = nextChannelId++;
    if (onmessage) this.onmessage = onmessage;
    channels.set(this.id, this);
  }

  /** Stops delivery; the core's later messages for this channel are dropped. */
  close(): void {
    channels.delete(this.id);
    this.early.clear();
    this.onmessage = () => {};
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
        this.onmessage(next);
      } catch (error) {
        console.error(`channel ${this.id} handler failed`, error);
      }
    }
  }
}

// The engine's own decoder where it has one: one pass in native code instead of a loop over a string.
const nativeFromBase64 = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;

export function decodeBase64(text: string): Uint8Array {
  if (nativeFromBase64) return nativeFromBase64.call(Uint8Array, text);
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
  // A test driving the window reads how many channels are registered, to see that the channels
  // of torn-down connections are released.
  if (navigator.webdriver) {
    Object.defineProperty(window, "__MARPLUNE_CHANNEL_COUNT__", { get: () => channels.size, configurable: false });
  }
}
