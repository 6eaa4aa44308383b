// Dropped files: images reach the program as a pasted path of a private copy (agents read them
// from there); every other path is typed into the terminal quoted for a POSIX shell, so a file
// name holding a newline, "$", a backtick or a quote is only ever a name.

const IMAGE_EXTENSIONS = [".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp", ".svg"];

export function isImagePath(path: string): boolean {
  const lower = path.toLowerCase();
  return IMAGE_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

const PLAIN = /^[A-Za-z0-9_./:@%+=,-]+$/;
// Matching control characters is the point: a path holding one is quoted so that it shows.
// eslint-disable-next-line no-control-regex
const CONTROL = /[\x00-\x1f\x7f-\x9f]/;

function ansiCQuoted(text: string): string {
  let out = "$'";
  for (const ch of text) {
    const code = ch.codePointAt(0)!;
    if (ch === "\\" || ch === "'") out += `\\${ch}`;
    else if (ch === "\n") out += "\\n";
    else if (ch === "\t") out += "\\t";
    else if (ch === "\r") out += "\\r";
    else if (code < 0x20 || code === 0x7f) out += `\\x${code.toString(16).padStart(2, "0")}`;
    // C1 controls as their UTF-8 bytes, which is how the file system holds them.
    else if (code >= 0x80 && code <= 0x9f) out += `\\xc2\\x${code.toString(16)}`;
    else out += ch;
  }
  return `${out}'`;
}

/** One word for a POSIX shell that stands for exactly `path`. */
export function shellQuote(path: string): string {
  if (PLAIN.test(path)) return path;
  if (CONTROL.test(path)) return ansiCQuoted(path);
  return `'${path.replace(/'/g, "'\\''")}'`;
}

/** The distinct paths of a drop, in order. */
export function distinctPaths(paths: string[]): string[] {
  return [...new Set(paths)];
}
