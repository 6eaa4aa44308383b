// Small text rules of the terminal pane: the title a program sets, and the search counter.

const TITLE_MARKS = ["*", "✱", "✳", "※", "⁎"];

/** The most characters of a title that name a bee: its row, tab and the window's title show it. */
export const MAX_TITLE_NAME_CHARS = 200;

/**
 * The bee name a program's terminal title stands for: one leading status mark and the blanks
 * after it dropped, then trimmed, and at most `MAX_TITLE_NAME_CHARS` characters of it. Null when
 * nothing is left.
 */
export function titleToName(title: string): string | null {
  let text = title;
  const mark = TITLE_MARKS.find((m) => text.startsWith(m));
  if (mark) text = text.slice(mark.length).replace(/^ +/, "");
  // Cut by characters, never inside one; two code units each at most.
  text = Array.from(text.slice(0, 2 * MAX_TITLE_NAME_CHARS).trimStart())
    .slice(0, MAX_TITLE_NAME_CHARS)
    .join("")
    .trim();
  return text === "" ? null : text;
}

/** Case-insensitive, non-overlapping occurrences of `query` in the lines; 0 for an empty query. */
export function countMatches(lines: string[], query: string): number {
  if (query === "") return 0;
  const needle = query.toLowerCase();
  let count = 0;
  for (const line of lines) {
    const hay = line.toLowerCase();
    for (let at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + needle.length)) {
      count += 1;
    }
  }
  return count;
}
