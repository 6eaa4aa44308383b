// The one place where what the user types becomes the bytes a bee's terminal receives.

const utf8 = new TextEncoder();

/** Typed text (the terminal's data events, pasted text, canned sequences) as UTF-8 bytes. */
export function keystrokeBytes(text: string): number[] {
  return Array.from(utf8.encode(text));
}

/** The terminal's binary events (some mouse reports): one byte per character, not UTF-8. */
export function binaryBytes(data: string): number[] {
  return Array.from(data, (ch) => ch.charCodeAt(0) & 0xff);
}
