import { spawnSync } from "node:child_process";
import { HANG_LIMIT_MS } from "../testing/eventually";
import { fakeIpc } from "../testing/fakeIpc";
import { dropFiles } from "./clipboard";
import { isImagePath, shellQuote } from "./dropPaths";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

/** What a real shell makes of the quoted word ($'…' is in bash, zsh and POSIX.1-2024 shells). */
function throughShell(word: string): string {
  const run = spawnSync("bash", ["-c", `printf '%s' ${word}`], { encoding: "utf8", timeout: HANG_LIMIT_MS });
  if (run.status !== 0) throw new Error(run.stderr);
  return run.stdout;
}

test.each([
  ["a plain path stays as it is", "/home/ana/notes.txt", "/home/ana/notes.txt"],
  ["blanks and parentheses are single-quoted", "/tmp/my file (1).txt", "'/tmp/my file (1).txt'"],
  ["a single quote closes, escapes and reopens", "/tmp/it's", "'/tmp/it'\\''s'"],
  ["$ and backticks cannot expand", "/tmp/$(rm -rf ~)`id`", "'/tmp/$(rm -rf ~)`id`'"],
  ["a newline uses $'…'", "/tmp/a\nb", "$'/tmp/a\\nb'"],
  ["a tab and an escape use $'…'", "/tmp/a\tb\x1bc", "$'/tmp/a\\tb\\x1bc'"],
  ["backslash and quote inside $'…'", "/tmp/a\\'\n", "$'/tmp/a\\\\\\'\\n'"],
  ["a leading tilde is not expanded", "~/x", "'~/x'"],
  ["the empty path is an empty word", "", "''"],
])("%s", (_what, path, quoted) => {
  expect(shellQuote(path)).toBe(quoted);
});

test.each([
  "/tmp/my file (1).txt",
  '/tmp/it\'s "quoted" \\ back',
  "/tmp/$(touch /tmp/pwned)`id`;|&<>*?[a]{b,c}!#",
  "/tmp/new\nline\tand\rcontrols\x01\x7f\u0085",
  "/tmp/ünïcödé 🐝",
])("a real shell reads %j back unchanged", (path) => {
  expect(throughShell(shellQuote(path))).toBe(path);
});

test.each([
  ["/a/b.PNG", true],
  ["/a/b.jpeg", true],
  ["/a/b.Svg", true],
  ["/a/b.webp", true],
  ["/a/png", false],
  ["/a/b.png.txt", false],
])("%s is an image: %s", (path, expected) => {
  expect(isImagePath(path)).toBe(expected);
});

describe("dropping files", () => {
  beforeEach(() => fakeIpc.reset());

  test("an image is pasted as its private copy, other paths are typed quoted, each path once", async () => {
    fakeIpc.answers.set("copy_file_to_temp", () => "/tmp/marplune-drops/drop-1.png");
    fakeIpc.answers.set("copy_image_to_clipboard", () => null);
    const pasted: string[] = [];
    const written: string[] = [];
    await dropFiles(["/pics/shot.PNG", "/docs/my notes.txt", "/pics/shot.PNG", "/docs/b.md"], {
      paste: (t) => pasted.push(t),
      type: (t) => written.push(t),
    });
    expect(pasted).toEqual(["/tmp/marplune-drops/drop-1.png"]);
    expect(written).toEqual(["'/docs/my notes.txt' /docs/b.md"]);
    expect(fakeIpc.calls).toEqual([
      { cmd: "copy_file_to_temp", args: { sourcePath: "/pics/shot.PNG" } },
      { cmd: "copy_image_to_clipboard", args: { path: "/tmp/marplune-drops/drop-1.png" } },
    ]);
  });

  test("an image that cannot be copied is typed like any path; a failed clipboard copy still pastes", async () => {
    fakeIpc.answers.set("copy_file_to_temp", (args) => {
      if (args!.sourcePath === "/a b.png") throw new Error("Io error: no such file");
      return "/tmp/c.gif";
    });
    const pasted: string[] = [];
    const typed: string[] = [];
    await dropFiles(["/a b.png", "/c.gif"], { paste: (t) => pasted.push(t), type: (t) => typed.push(t) });
    expect(pasted).toEqual(["/tmp/c.gif"]);
    expect(typed).toEqual(["'/a b.png'"]);
  });

  test("a drop of images only writes nothing", async () => {
    fakeIpc.answers.set("copy_file_to_temp", () => "/tmp/x.png");
    fakeIpc.answers.set("copy_image_to_clipboard", () => null);
    const type = vi.fn();
    await dropFiles(["/x.png"], { paste: () => {}, type });
    expect(type).not.toHaveBeenCalled();
  });
});
