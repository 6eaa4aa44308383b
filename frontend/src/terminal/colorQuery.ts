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

function queryAt(bytes: ArrayLike<number>, i: number): ColorQueryKind | null {
  if (bytes[i] !== ESC || bytes[i + 1] !== 93 || bytes[i + 2] !== 49) return null;
  if (bytes[i + 4] !== 59 || bytes[i + 5] !== 63) return null;
  const terminator = bytes[i + 6];
  if (terminator !== BEL && terminator !== ESC) return null;
  if (bytes[i + 3] === 49) return "background";
  if (bytes[i + 3] === 48) return "foreground";
  return null;
}

/** Per stream: carries the start of a query cut off at a chunk's end over to the next chunk. */
export class ColorQueryScanner {
  private carry: number[] = [];

  scan(chunk: ArrayLike<number>): ColorQueryKind[] {
    // Most output holds no escape at all; it is passed over without copying.
    if (this.carry.length === 0 && !Array.prototype.includes.call(chunk, ESC)) return [];
    const joined = [...this.carry, ...Array.from(chunk)];
    const found: ColorQueryKind[] = [];
    let i = 0;
    let consumed = 0;
    while (i + QUERY_LENGTH <= joined.length) {
      const kind = queryAt(joined, i);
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
    const tail = joined.slice(Math.max(consumed, joined.length - (QUERY_LENGTH - 1)));
    const start = tail.indexOf(ESC);
    this.carry = start < 0 ? [] : tail.slice(start);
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
  bytes: ArrayLike<number>,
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
