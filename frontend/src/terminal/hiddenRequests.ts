// The requests a hidden view's channel carries. While its view is not shown, the core sends a
// channel only the requests a program waits to have answered, so no widget parses a flood nobody
// sees. Those whose answer is fixed are answered here exactly as xterm.js answers them; the
// colour queries stay with the page's own answer (colorQuery.ts); the rest depend on the
// terminal's state (cursor, modes, palette), so a widget built from the bee's buffer answers them.
// The channel also carries what the user hears of a bee nobody looks at: its bell and its title.

// Escape sequences are made of control characters.
// eslint-disable-next-line no-control-regex
const CSI_REQUEST = /\x1b\[([<=>?]?)([\d;]*)([ -/]*)([@-~])/g;
// eslint-disable-next-line no-control-regex
const STRING_REQUEST = /\x1b([\]P])([^\x07\x1b]*)(\x07|\x1b\\)/g;

/** What xterm.js sends for the requests whose answer never changes (its terminal name is xterm). */
function fixedAnswer(prefix: string, params: string, final: string): string | null {
  if (final === "c" && (params === "" || params === "0")) {
    if (prefix === "") return "\x1b[?1;2c";
    if (prefix === ">") return "\x1b[>0;276;0c";
  }
  if (final === "n" && prefix === "" && params === "5") return "\x1b[0n";
  return null;
}

export interface HiddenRequests {
  /** Answers to send as they are. */
  answers: string[];
  /** Requests for a widget that holds the bee's output to answer, in order. */
  forWidget: string[];
  /** Whether the bytes held anything but requests, bells and titles: output the view has not seen. */
  other: boolean;
  /** Whether the bell rang. */
  bell: boolean;
  /** The last title the program set (OSC 0 or 2), or null. */
  title: string | null;
}

// One character per byte: the requests are ASCII, and any length of text decodes in one call.
// Its indices are byte offsets, so a title is decoded from the bytes it covers.
const bytesAsText = new TextDecoder("latin1");
const utf8 = new TextDecoder();
const BELL = "\x07";

/** Whether a string sequence sets the title: OSC 0 (title and icon) or OSC 2. */
const setsTitle = (kind: string, fields: string[]) =>
  kind === "]" && fields.length > 1 && (fields[0] === "0" || fields[0] === "2");

/** Sorts the requests in one message of a hidden view's channel. */
export function sortHiddenRequests(bytes: Uint8Array): HiddenRequests {
  const text = bytesAsText.decode(bytes);
  const found: { at: number; length: number; answer: string | null; request: string }[] = [];
  for (const match of text.matchAll(CSI_REQUEST)) {
    const [request, prefix, params, intermediates, final] = match;
    const answer = fixedAnswer(prefix, params, final);
    const asks =
      answer !== null ||
      ((final === "c" || final === "n") && intermediates === "") ||
      (final === "p" && intermediates === "$") ||
      (final === "q" && prefix === ">") ||
      (final === "u" && prefix === "?");
    if (asks) found.push({ at: match.index, length: request.length, answer, request });
  }
  let title: string | null = null;
  // Where every string sequence lies: a BEL inside one ends it and rings nothing.
  const strings: { at: number; end: number }[] = [];
  for (const match of text.matchAll(STRING_REQUEST)) {
    const [request, kind, body] = match;
    strings.push({ at: match.index, end: match.index + request.length });
    const fields = body.split(";");
    if (setsTitle(kind, fields)) {
      const start = match.index + 2 + fields[0].length + 1;
      title = utf8.decode(bytes.subarray(start, start + body.length - fields[0].length - 1));
      found.push({ at: match.index, length: request.length, answer: "", request });
      continue;
    }
    // OSC 10 and 11 queries are the page's own (colorQuery.ts); they count as requests here.
    const pageColour =
      kind === "]" && (fields[0] === "10" || fields[0] === "11") && fields.slice(1).every((f) => f === "?");
    const asks = kind === "]" ? fields.slice(1).includes("?") : body.startsWith("$q");
    if (!asks) continue;
    found.push({ at: match.index, length: request.length, answer: pageColour ? "" : null, request });
  }
  // Every BEL outside a string rings; both lists run in the text's order.
  let bell = false;
  let inside = 0;
  for (let at = text.indexOf(BELL); at >= 0; at = text.indexOf(BELL, at + 1)) {
    while (inside < strings.length && strings[inside].end <= at) inside += 1;
    if (inside < strings.length && strings[inside].at <= at) continue;
    bell = true;
    found.push({ at, length: 1, answer: "", request: BELL });
  }
  found.sort((a, b) => a.at - b.at);
  const result: HiddenRequests = { answers: [], forWidget: [], other: false, bell, title };
  let covered = 0;
  for (const each of found) {
    if (each.at > covered) result.other = true;
    covered = Math.max(covered, each.at + each.length);
    if (each.answer === null) result.forWidget.push(each.request);
    else if (each.answer !== "") result.answers.push(each.answer);
  }
  if (covered < text.length) result.other = true;
  return result;
}
