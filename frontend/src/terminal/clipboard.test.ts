import { fakeIpc } from "../testing/fakeIpc";
import { clipboardPasteText, PAGE_CLIPBOARD_TIMEOUT_MS } from "./clipboard";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

function pageClipboard(readText: () => Promise<string>) {
  Object.defineProperty(navigator, "clipboard", { value: { readText }, configurable: true });
}

beforeEach(() => {
  fakeIpc.reset();
  vi.useRealTimers();
});

test.each<[string, { image?: string | Error; page?: string | Error; core?: string | Error }, string, string[]]>([
  [
    "a clipboard image's saved path comes first",
    { image: "/tmp/marplune-clipboard/c.png", page: "t" },
    "/tmp/marplune-clipboard/c.png",
    ["read_clipboard_image"],
  ],
  ["then the page's text", { image: "", page: "from page", core: "core" }, "from page", ["read_clipboard_image"]],
  ["a failed image read falls through", { image: new Error("no image"), page: "p" }, "p", ["read_clipboard_image"]],
  [
    "then the core's text",
    { image: "", page: "", core: "from core" },
    "from core",
    ["read_clipboard_image", "read_clipboard_text"],
  ],
  [
    "a refused page read counts as empty",
    { image: "", page: new Error("NotAllowedError"), core: "c" },
    "c",
    ["read_clipboard_image", "read_clipboard_text"],
  ],
  [
    "nothing anywhere pastes nothing",
    { image: "", page: "", core: new Error("no text") },
    "",
    ["read_clipboard_image", "read_clipboard_text"],
  ],
])("%s", async (_what, sources, expected, commands) => {
  const answer = (v: string | Error | undefined) => () => {
    if (v instanceof Error) throw v;
    return v ?? "";
  };
  fakeIpc.answers.set("read_clipboard_image", answer(sources.image));
  fakeIpc.answers.set("read_clipboard_text", answer(sources.core));
  pageClipboard(async () => answer(sources.page)());
  expect(await clipboardPasteText()).toBe(expected);
  expect(fakeIpc.commands()).toEqual(commands);
});

test("a page clipboard that never answers gives way to the core after the time limit", async () => {
  vi.useFakeTimers();
  fakeIpc.answers.set("read_clipboard_image", () => "");
  fakeIpc.answers.set("read_clipboard_text", () => "core text");
  pageClipboard(() => new Promise(() => {}));
  const pasted = clipboardPasteText();
  await vi.advanceTimersByTimeAsync(PAGE_CLIPBOARD_TIMEOUT_MS);
  expect(await pasted).toBe("core text");
});
