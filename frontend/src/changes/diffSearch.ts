// Finding a query in the shown file's diff lines: counting per line, numbering matches across
// lines, cutting a line into plain and matched pieces, and stepping through the matches.
// Case is ignored and matches never overlap ("aa" is found once in "aaa").

function matcher(query: string): RegExp {
  const escaped = query.replace(/[\\^$.*+?()[\]{}|/]/g, "\\$&");
  return new RegExp(escaped, "giu");
}

export function countInLine(line: string, query: string): number {
  if (query === "") return 0;
  return line.match(matcher(query))?.length ?? 0;
}

export function matchCounts(lines: readonly string[], query: string): number[] {
  return lines.map((line) => countInLine(line, query));
}

/** Index of the line holding match `n` (numbered from 1), or -1 when there are fewer matches. */
export function lineOfMatch(counts: readonly number[], n: number): number {
  let seen = 0;
  for (let i = 0; i < counts.length; i++) {
    seen += counts[i];
    if (n >= 1 && n <= seen) return i;
  }
  return -1;
}

export interface LinePiece {
  text: string;
  /** Number of the match (from 1, across all lines) when this piece is one; else null. */
  match: number | null;
}

/** `line` cut into pieces; `firstMatch` is the number of the line's first match. */
export function splitMatches(line: string, query: string, firstMatch: number): LinePiece[] {
  if (query === "") return [{ text: line, match: null }];
  const pieces: LinePiece[] = [];
  let cursor = 0;
  let number = firstMatch;
  for (const found of line.matchAll(matcher(query))) {
    const at = found.index;
    if (at > cursor) pieces.push({ text: line.slice(cursor, at), match: null });
    pieces.push({ text: found[0], match: number++ });
    cursor = at + found[0].length;
  }
  if (cursor < line.length || pieces.length === 0) pieces.push({ text: line.slice(cursor), match: null });
  return pieces;
}

/** After the last match comes the first; with no match nothing moves. */
export function nextMatch(current: number, total: number): number {
  if (total === 0) return current;
  return current >= total ? 1 : current + 1;
}

/** Before the first match comes the last; with no match nothing moves. */
export function previousMatch(current: number, total: number): number {
  if (total === 0) return current;
  return current <= 1 ? total : current - 1;
}
