// The palette's ranking: a subsequence match that rewards runs of consecutive characters, word
// starts and early positions. Each query character takes its first occurrence after the previous
// match; no other alignment is tried, so a score is cheap enough to compute on every key.

const WORD_SEPARATORS = new Set([" ", "-", ":"]);

const isUpper = (ch: string) => ch !== ch.toLowerCase() && ch === ch.toUpperCase();
const isLower = (ch: string) => ch !== ch.toUpperCase() && ch === ch.toLowerCase();

function startsWord(chars: string[], i: number): boolean {
  if (i === 0) return true;
  const previous = chars[i - 1];
  if (WORD_SEPARATORS.has(previous)) return true;
  // A camel-case hump, a digit or a sign after anything but a capital.
  return !isUpper(previous) && !isLower(chars[i]);
}

/** 0 when some query character is not matched in order; otherwise a positive score. */
export function fuzzyScore(query: string, candidate: string): number {
  // By code point, and each character lowered on its own, so the indexes of both views agree.
  const wanted = Array.from(query, (ch) => ch.toLowerCase());
  const chars = Array.from(candidate);
  let score = 0;
  let q = 0;
  let run = 0;
  let last = -2;
  for (let i = 0; i < chars.length && q < wanted.length; i++) {
    if (chars[i].toLowerCase() !== wanted[q]) continue;
    score += 1;
    if (i === last + 1) {
      run += 1;
      score += 2 * run;
    } else {
      run = 0;
    }
    if (startsWord(chars, i)) score += 5;
    score += Math.max(0, 3 - 0.1 * i);
    last = i;
    q += 1;
  }
  return q === wanted.length ? score : 0;
}

export interface Rankable {
  label: string;
  description?: string;
  /**
   * What the entry acts on (a bee's name), scored like the label: every action on a bee then
   * matches its name equally, and the list order (Focus first) decides.
   */
  subject?: string;
}

/** Share of a description's score: a label match outranks the same match in a description. */
export const DESCRIPTION_WEIGHT = 0.6;

/**
 * All entries in list order for an empty query; otherwise the matching ones, best first, with
 * equal scores in list order.
 */
export function rankEntries<T extends Rankable>(entries: readonly T[], query: string): T[] {
  if (query === "") return [...entries];
  return entries
    .map((entry, index) => {
      const described = entry.description ? DESCRIPTION_WEIGHT * fuzzyScore(query, entry.description) : 0;
      const subject = entry.subject ? fuzzyScore(query, entry.subject) : 0;
      return { entry, index, score: Math.max(fuzzyScore(query, entry.label), subject, described) };
    })
    .filter((ranked) => ranked.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .map((ranked) => ranked.entry);
}
