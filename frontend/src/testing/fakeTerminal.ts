// A stand-in for the xterm.js widget that a bee's terminal connection drives: it logs what it is
// given, parses at once or when told to, answers a cursor position request from its state as
// xterm.js would, rings at each BEL, and takes the user's keys.

import type { BridgeTerminal } from "../terminal/ptyBridge";

/** What the connection wrote into the widget, as text. */
export const writtenText = (data: Uint8Array | string) =>
  typeof data === "string" ? data : new TextDecoder().decode(data);
/** Text as the UTF-8 bytes a command carries. */
export const textBytes = (text: string) => Array.from(new TextEncoder().encode(text));
/** One output chunk as a channel delivers it. */
export const outputChunk = (text: string) => new TextEncoder().encode(text);

type Handler<T> = (value: T) => void;

export class FakeTerminal implements BridgeTerminal {
  typing = false;
  log: string[] = [];
  parseAtOnce = true;
  dataHandlers: Handler<string>[] = [];
  binaryHandlers: Handler<string>[] = [];
  private bellHandlers: (() => void)[] = [];
  private waiting: (() => void)[] = [];

  constructor(
    public cols = 120,
    public rows = 40,
  ) {}

  write(data: Uint8Array | string, parsed?: () => void) {
    const text = writtenText(data);
    this.log.push(`write:${text}`);
    const parse = () => {
      if (text.includes("\x1b[6n")) this.dataHandlers.forEach((h) => h(`\x1b[${this.log.length};1R`));
      // Every BEL rings here: the tests' bells are never the end of a string.
      for (const c of text) if (c === "\x07") this.bellHandlers.forEach((h) => h());
      parsed?.();
    };
    if (this.parseAtOnce) parse();
    else this.waiting.push(parse);
  }
  parseAll() {
    this.waiting.splice(0).forEach((parse) => parse());
  }
  clear() {
    this.log.push("clear");
  }
  reset() {
    this.log.push("reset");
  }
  onData(h: Handler<string>) {
    this.dataHandlers.push(h);
    return { dispose: () => (this.dataHandlers = this.dataHandlers.filter((x) => x !== h)) };
  }
  onBinary(h: Handler<string>) {
    this.binaryHandlers.push(h);
    return { dispose: () => (this.binaryHandlers = this.binaryHandlers.filter((x) => x !== h)) };
  }
  onBell(h: () => void) {
    this.bellHandlers.push(h);
    return { dispose: () => (this.bellHandlers = this.bellHandlers.filter((x) => x !== h)) };
  }
  /** Keys the user types: the data event of a key, flagged as the user's. */
  typeKeys(text: string) {
    this.typing = true;
    this.dataHandlers.forEach((h) => h(text));
    this.typing = false;
  }
}
