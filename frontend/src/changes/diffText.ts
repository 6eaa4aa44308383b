// Reading one file's part out of the whole diff text and sorting its lines into the kinds the
// diff pane colours. Pure text work; drawing is the pane's.

export type DiffLineKind = "header" | "hunk" | "addition" | "deletion" | "context";

export interface DiffLine {
  kind: DiffLineKind;
  text: string;
}

const SECTION_START = "diff --git ";

/**
 * The part of `diff` that belongs to `path`: from its "diff --git a/P b/P" header to just before
 * the next section's header. A renamed file's header names two paths, so it is not found.
 */
export function fileDiffSection(diff: string, path: string): string | null {
  const start = diff.indexOf(`diff --git a/${path} b/${path}`);
  if (start < 0) return null;
  const end = diff.indexOf(`\n${SECTION_START}`, start + 1);
  return end < 0 ? diff.slice(start) : diff.slice(start, end);
}

function kindOf(line: string): DiffLineKind {
  if (line.startsWith("+++") || line.startsWith("---")) return "header";
  if (line.startsWith("@@")) return "hunk";
  if (line.startsWith("+")) return "addition";
  if (line.startsWith("-")) return "deletion";
  return "context";
}

export function diffLines(section: string): DiffLine[] {
  return section
    .split("\n")
    .filter((line) => !line.startsWith("diff --git"))
    .map((text) => ({ kind: kindOf(text), text }));
}

/** The lines the pane shows for `path`; none when its section is missing. */
export function fileDiffLines(diff: string, path: string): DiffLine[] {
  const section = fileDiffSection(diff, path);
  return section === null ? [] : diffLines(section);
}

/** "src/app/main.ts" splits into "main.ts" and "src/app"; a bare name has no folder. */
export function splitPath(path: string): { name: string; folder: string } {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? { name: path, folder: "" } : { name: path.slice(slash + 1), folder: path.slice(0, slash) };
}
