// Answers to the OSC 10 / OSC 11 colour queries ("ESC ] 10 ; ? BEL" and "ESC ] 11 ; ? ESC \")
// that programs send to learn the terminal's foreground and background. The scanner keeps the
// tail of the previous chunk, so a query split between two chunks is still found, and it reports
// each query once.

import type { Terminal } from "@xterm/xterm";
import { bees } from "../core";
import type { ResolvedTheme } from "../theme/theme";
import { terminalPalette } from "./terminalTheme";

export type ColorQueryKind = "foreground" | "background";

const ESC = 27;
const BEL = 7;
const QUERY_LENGTH = 7; // ESC ] 1 x ; ? and the terminator's first byte

// The widget's own palette, so a program learns the colours the user sees; both palettes set both.
const paletteColor = (kind: ColorQueryKind, theme: ResolvedTheme): string => terminalPalette(theme)[kind]!;

function queryAt(bytes: Uint8Array, i: number): ColorQueryKind | null {
  if (bytes[i] !== ESC || bytes[i + 1] !== 93 || bytes[i + 2] !== 49) return null;
  if (bytes[i + 4] !== 59 || bytes[i + 5] !== 63) return null;
  const terminator = bytes[i + 6];
  if (terminator !== BEL && terminator !== ESC) return null;
  if (bytes[i + 3] === 49) return "background";
  if (bytes[i + 3] === 48) return "foreground";
  return null;
}

const NOTHING_CARRIED = new Uint8Array(0);

function joined(carry: Uint8Array, chunk: Uint8Array): Uint8Array {
  const bytes = new Uint8Array(carry.length + chunk.length);
  bytes.set(carry);
  bytes.set(chunk, carry.length);
  return bytes;
}

/** Per stream: carries the start of a query cut off at a chunk's end over to the next chunk. */
export class ColorQueryScanner {
  private carry = NOTHING_CARRIED;

  scan(chunk: Uint8Array): ColorQueryKind[] {
    // Output passes here on its way to the widget, so the chunk is read in place and only from
    // one ESC to the next: coloured output holds an escape every few bytes, and copying it into
    // an array of numbers costs the page more than the widget's own parsing.
    if (this.carry.length === 0 && chunk.indexOf(ESC) < 0) return [];
    const bytes = this.carry.length === 0 ? chunk : joined(this.carry, chunk);
    const found: ColorQueryKind[] = [];
    let consumed = 0;
    for (let i = bytes.indexOf(ESC); i >= 0 && i + QUERY_LENGTH <= bytes.length; i = bytes.indexOf(ESC, i)) {
      const kind = queryAt(bytes, i);
      if (kind) {
        found.push(kind);
        i += QUERY_LENGTH;
        consumed = i;
      } else {
        i += 1;
      }
    }
    // Only the last six bytes can begin a query that the next chunk completes, and only from an
    // ESC on; bytes of an answered query are never carried, so no query is answered twice.
    const start = bytes.indexOf(ESC, Math.max(consumed, bytes.length - (QUERY_LENGTH - 1)));
    this.carry = start < 0 ? NOTHING_CARRIED : bytes.slice(start);
    return found;
  }
}

const channelHex = (hex: string) => hex.toLowerCase().repeat(2);

/** "rgb:rrrr/gggg/bbbb" of a "#RRGGBB" colour, each byte written twice. */
export function xtermRgb(color: string): string {
  const h = color.replace("#", "");
  return `rgb:${channelHex(h.slice(0, 2))}/${channelHex(h.slice(2, 4))}/${channelHex(h.slice(4, 6))}`;
}

/** ESC ] 1x ; rgb:… ESC \ for a query, in the theme's palette colour. */
export function colorAnswer(kind: ColorQueryKind, theme: ResolvedTheme): string {
  const code = kind === "background" ? "11" : "10";
  return `\x1b]${code};${xtermRgb(paletteColor(kind, theme))}\x1b\\`;
}

/** Writes one answer per query found in the chunk to the bee's pseudo-console. */
export function answerColorQuery(
  bytes: Uint8Array,
  beeId: string,
  theme: ResolvedTheme,
  scanner: ColorQueryScanner,
): void {
  for (const kind of scanner.scan(bytes)) {
    void bees.type(beeId, colorAnswer(kind, theme));
  }
}

/**
 * xterm.js answers a plain "?" query of OSC 10/11 by itself. The page's answer above is the one
 * the program gets (it comes from the stream, not the widget's parse), so the widget swallows
 * those; other forms (several queries in one OSC, colours being set) stay the widget's.
 */
export function leaveColorQueriesToPage(terminal: Pick<Terminal, "parser">): void {
  for (const code of [10, 11]) terminal.parser.registerOscHandler(code, (data) => data === "?");
}
