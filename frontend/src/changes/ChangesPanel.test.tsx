// The changes panel with the real stores and components; only the native bridge is a stand-in.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { StrictMode } from "react";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { ChangesPanelHost } from "./ChangesPanel";
import type { GitChanges } from "./gitTypes";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const BEE = "p/claude";
const DIR = "/w/p";

const DIFF = [
  "diff --git a/src/app.ts b/src/app.ts",
  "index 1..2 100644",
  "--- a/src/app.ts",
  "+++ b/src/app.ts",
  "@@ -1,3 +1,3 @@",
  " const a = 1;",
  "-const b = 2;",
  "+const b = 3;",
  "",
  "diff --git a/notes.md b/notes.md",
  "new file mode 100644",
  "--- /dev/null",
  "+++ b/notes.md",
  "@@ -0,0 +1,2 @@",
  "+const note",
  "+const other",
  "",
].join("\n");

const CHANGES: GitChanges = {
  files: [
    { path: "src/app.ts", status: "modified", insertions: 1, deletions: 1 },
    { path: "notes.md", status: "untracked", insertions: 2, deletions: 0 },
    { path: "logo.png", status: "untracked", insertions: 0, deletions: 0 },
    { path: "gone.txt", status: "deleted", insertions: 0, deletions: 4 },
  ],
  diff: DIFF,
  totalInsertions: 3,
  totalDeletions: 5,
  hasChanges: true,
};

const EMPTY: GitChanges = { files: [], diff: "", totalInsertions: 0, totalDeletions: 0, hasChanges: false };

function answer(reply: GitChanges | (() => unknown) = CHANGES) {
  fakeIpc.answers.set("get_git_changes", typeof reply === "function" ? reply : () => reply);
  fakeIpc.answers.set("write_pty", () => null);
}

async function openPanel(beeId = BEE) {
  const view = render(
    <StrictMode>
      <ChangesPanelHost />
    </StrictMode>,
  );
  act(() => useUIStore.getState().toggleChangesPanel(beeId));
  await act(() => settle());
  return view;
}

const fileRows = () => [...document.querySelectorAll<HTMLButtonElement>(".quab-change-row")];
const diffTexts = () =>
  [...document.querySelectorAll(".quab-diff-line")].map((l) => [l.className.split("--")[1], l.textContent]);
const counter = () => document.querySelector(".quab-diff-search-count")?.textContent ?? null;
const activeMark = () => document.querySelector("[data-match-active]");
function press(key: string, extra: Partial<KeyboardEventInit> = {}, target: Element | Window = window): void {
  act(() => {
    fireEvent.keyDown(target, { key, ...extra });
  });
}

beforeEach(() => {
  fakeIpc.reset();
  seedStores([makeProject("p", { path: DIR })], [makeBee(BEE, { type: "agent", status: "running" })]);
});

describe("loading and the file list", () => {
  test("lists the files with names, folders, counts and badges and selects the first", async () => {
    answer();
    await openPanel();
    expect(fakeIpc.calls.find((c) => c.cmd === "get_git_changes")!.args).toEqual({ dir: DIR });
    const header = document.querySelector(".quab-changes-pill")!;
    expect(header.textContent).toBe("4 file(s) changed+3-5");
    expect(
      fileRows().map((r) => [
        r.querySelector(".quab-change-name")!.textContent,
        r.querySelector(".quab-change-folder")!.textContent,
        r.querySelector(".quab-change-counts")!.textContent,
      ]),
    ).toEqual([
      ["app.ts", "src", "+1-1"],
      ["notes.md", "", "+2"],
      ["logo.png", "", "new"],
      ["gone.txt", "", "-4"],
    ]);
    expect(fileRows().map((r) => r.getAttribute("aria-pressed"))).toEqual(["true", "false", "false", "false"]);
    expect(document.querySelector(".quab-diff-header")!.textContent).toBe("MODIFIEDsrc/app.ts");
  });

  test("the selected file's lines are coloured by kind; its section's last line break shows as a blank line", async () => {
    answer();
    await openPanel();
    fireEvent.click(fileRows()[1]);
    expect(diffTexts()).toEqual([
      ["context", "new file mode 100644"],
      ["header", "--- /dev/null"],
      ["header", "+++ b/notes.md"],
      ["hunk", "@@ -0,0 +1,2 @@"],
      ["addition", "+const note"],
      ["addition", "+const other"],
      ["context", "\u00a0"],
    ]);
  });

  test("a listed file without a section in the diff says there are no changes", async () => {
    answer();
    await openPanel();
    fireEvent.click(fileRows()[2]);
    expect(document.querySelector(".quab-diff-header")!.textContent).toBe("NEWlogo.png");
    expect(screen.getByText("No changes detected").className).toContain("quab-diff-empty");
  });

  test.each([
    ["no changes", () => EMPTY, "No changes detected"],
    [
      "an error",
      () => Promise.reject("Config error: Directory not found: /w/p"),
      "Config error: Directory not found: /w/p",
    ],
  ])("%s shows in the file column and leaves the diff pane empty", async (_, reply, text) => {
    answer(reply);
    await openPanel();
    expect(document.querySelector(".quab-changes-files")!.textContent).toBe(text);
    expect(document.querySelector(".quab-diff-pane")!.textContent).toBe("");
    expect(document.querySelector(".quab-changes-pill")).toBeNull();
  });

  test("a project without a folder shows only the spinner and asks nothing", async () => {
    useProjectStore.setState({ projects: new Map([["p", makeProject("p", { path: "" })]]) });
    answer();
    await openPanel();
    expect(fakeIpc.calls).toEqual([]);
    expect(within(document.querySelector(".quab-changes-files") as HTMLElement).getByRole("progressbar")).toBeTruthy();
  });

  test("refresh asks again and keeps the selection; only the latest answer counts", async () => {
    answer();
    await openPanel();
    fireEvent.click(fileRows()[3]);
    const answers: ((c: GitChanges) => void)[] = [];
    answer(() => new Promise<GitChanges>((r) => answers.push(r)));
    fireEvent.click(screen.getByTitle("Refresh"));
    fireEvent.click(screen.getByTitle("Refresh"));
    await act(() => settle());
    expect(screen.getByTitle("Refresh").querySelector(".quab-spin")).toBeTruthy();
    await act(async () => {
      answers[1]({ ...CHANGES, files: CHANGES.files.slice(2) });
      answers[0](EMPTY);
      await settle();
    });
    expect(fileRows().map((r) => r.textContent)).toEqual(["logo.pngnew", "gone.txt-4"]);
    expect(fileRows()[1].getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByTitle("Refresh").querySelector(".quab-spin")).toBeNull();
  });

  test("with changes reported but nothing selected the pane asks for a selection", async () => {
    answer({ ...EMPTY, hasChanges: true });
    await openPanel();
    expect(screen.getByText("Select a file to view changes")).toBeTruthy();
  });
});

describe("closing", () => {
  test.each([
    ["the backdrop", () => fireEvent.click(screen.getByTestId("changes-backdrop"))],
    ["the close button", () => fireEvent.click(screen.getByTitle("Close"))],
    ["Escape", () => press("Escape")],
  ])("%s closes the panel; a click inside does not", async (_, close) => {
    answer();
    await openPanel();
    fireEvent.click(screen.getByRole("dialog"));
    expect(useUIStore.getState().changesPanelBeeId).toBe(BEE);
    close();
    expect(useUIStore.getState().changesPanelBeeId).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  test("a new opening starts afresh", async () => {
    answer();
    await openPanel();
    fireEvent.click(fileRows()[3]);
    act(() => useUIStore.getState().closeChangesPanel());
    act(() => useUIStore.getState().toggleChangesPanel(BEE));
    await act(() => settle());
    expect(fileRows()[0].getAttribute("aria-pressed")).toBe("true");
  });
});

describe("search in the diff", () => {
  async function openSearch() {
    answer();
    await openPanel();
    const event = new KeyboardEvent("keydown", { key: "f", ctrlKey: true, bubbles: true, cancelable: true });
    const later = vi.fn();
    document.addEventListener("keydown", later, true);
    act(() => {
      window.dispatchEvent(event);
    });
    document.removeEventListener("keydown", later, true);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(event.defaultPrevented).toBe(true);
    expect(later).not.toHaveBeenCalled();
    const field = screen.getByPlaceholderText("Search...") as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    return field;
  }

  const type = (field: HTMLInputElement, text: string) =>
    act(() => fireEvent.change(field, { target: { value: text } }));

  test("Ctrl+F opens a focused field; counting ignores case and marks match 1 as current", async () => {
    const field = await openSearch();
    expect(counter()).toBeNull();
    type(field, "CONST");
    expect(counter()).toBe("1/3");
    expect(document.querySelectorAll("mark")).toHaveLength(3);
    expect(activeMark()!.textContent).toBe("const");
    expect(activeMark()!.closest(".quab-diff-line")!.textContent).toBe(" const a = 1;");
    type(field, "zzz");
    expect(counter()).toBe("0/0");
  });

  test("Enter and Shift+Enter, and the arrows, step round the matches", async () => {
    const field = await openSearch();
    type(field, "const");
    press("Enter", {}, field);
    expect(counter()).toBe("2/3");
    press("Enter", {}, field);
    press("Enter", {}, field);
    expect(counter()).toBe("1/3");
    press("Enter", { shiftKey: true }, field);
    expect(counter()).toBe("3/3");
    expect(activeMark()!.closest(".quab-diff-line")!.textContent).toBe("+const b = 3;");
    fireEvent.click(screen.getByTitle("Next (Enter)"));
    expect(counter()).toBe("1/3");
    fireEvent.click(screen.getByTitle("Previous (Shift+Enter)"));
    expect(counter()).toBe("3/3");
  });

  test("another file keeps the current number; no mark is current until the next step", async () => {
    const field = await openSearch();
    type(field, "const");
    press("Enter", {}, field);
    press("Enter", {}, field);
    expect(counter()).toBe("3/3");
    fireEvent.click(fileRows()[1]);
    expect(counter()).toBe("3/2");
    expect(activeMark()).toBeNull();
    press("Enter", {}, field);
    expect(counter()).toBe("1/2");
    expect(activeMark()!.textContent).toBe("const");
  });

  test("Escape in the field closes the search and empties it; outside it closes the search before the panel", async () => {
    let field = await openSearch();
    type(field, "const");
    press("Enter", {}, field);
    press("Escape", {}, field);
    expect(screen.queryByRole("search")).toBeNull();
    expect(useUIStore.getState().changesPanelBeeId).toBe(BEE);

    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "f", metaKey: true, cancelable: true }));
    });
    field = screen.getByPlaceholderText("Search...") as HTMLInputElement;
    expect(field.value).toBe("");
    type(field, "const");
    expect(counter()).toBe("1/3");
    press("Escape", {}, document.body);
    expect(screen.queryByRole("search")).toBeNull();
    expect(useUIStore.getState().changesPanelBeeId).toBe(BEE);
    press("Escape", {}, document.body);
    expect(useUIStore.getState().changesPanelBeeId).toBeNull();
  });

  test("a step brings the current mark to the pane's centre on the next frame", async () => {
    const scrolls: ScrollToOptions[] = [];
    const scrollTo = vi.fn((o: ScrollToOptions) => scrolls.push(o));
    Object.defineProperty(HTMLElement.prototype, "scrollTo", { value: scrollTo, configurable: true });
    try {
      const field = await openSearch();
      type(field, "const");
      await act(() => new Promise((r) => requestAnimationFrame(() => r(null))));
      scrolls.length = 0;
      press("Enter", {}, field);
      await act(() => new Promise((r) => requestAnimationFrame(() => r(null))));
      expect(scrolls).toHaveLength(1);
      expect(scrolls[0].behavior).toBe("smooth");

      // With the current number beyond the new file's matches the pane scrolls to the line of
      // match 1 instead: 36 + 20 × its index − 60.
      press("Enter", {}, field);
      scrolls.length = 0;
      fireEvent.click(fileRows()[1]);
      await act(() => new Promise((r) => requestAnimationFrame(() => r(null))));
      expect(scrolls.at(-1)).toEqual({ top: 36 + 20 * 4 - 60, behavior: "smooth" });
    } finally {
      delete (HTMLElement.prototype as { scrollTo?: unknown }).scrollTo;
    }
  });
});

describe("agent bar", () => {
  const sent = () =>
    fakeIpc.calls
      .filter((c) => c.cmd === "write_pty")
      .map((c) => ({ beeId: c.args!.beeId, text: new TextDecoder().decode(new Uint8Array(c.args!.data as number[])) }));

  test.each([
    ["Commit", "commit all changes with a descriptive message\r"],
    ["Create PR", "create a pull request for the current changes\r"],
    ["Revert all", "revert all uncommitted changes using git checkout\r"],
  ])("%s types its request with Enter into the agent and closes the panel", async (button, text) => {
    answer();
    await openPanel();
    fireEvent.click(screen.getByRole("button", { name: button }));
    await act(() => settle());
    expect(sent()).toEqual([{ beeId: BEE, text }]);
    expect(useUIStore.getState().changesPanelBeeId).toBeNull();
  });

  test("the ask field sends its text as typed, never a blank one, and a failed write still closes", async () => {
    answer();
    fakeIpc.answers.set("write_pty", () => {
      throw "PTY error: gone";
    });
    await openPanel();
    const field = screen.getByPlaceholderText("Ask agent...");
    const sendButton = screen.getByRole("button", { name: "Send" }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: "   " } });
    expect(sendButton.disabled).toBe(true);
    press("Enter", {}, field);
    expect(sent()).toEqual([]);
    fireEvent.change(field, { target: { value: "  why ünïcode? " } });
    expect(sendButton.disabled).toBe(false);
    press("Enter", {}, field);
    await act(() => settle());
    expect(sent()).toEqual([{ beeId: BEE, text: "  why ünïcode? \r" }]);
    expect(useUIStore.getState().changesPanelBeeId).toBeNull();
  });

  test.each([
    ["a stopped agent", { type: "agent", status: "stopped" }],
    ["a running command", { type: "command", status: "running" }],
  ] as const)("is absent for %s", async (_, extra) => {
    useBeeStore.setState({ bees: new Map([[BEE, makeBee(BEE, extra)]]) });
    answer();
    await openPanel();
    expect(screen.queryByPlaceholderText("Ask agent...")).toBeNull();
  });
});
