// The status bar with the real stores and components; only the native bridge is a stand-in.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { StrictMode } from "react";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { useBeeStore } from "../stores/beeStore";
import { useMetricsStore } from "../stores/metricsStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import type { TokenEntry } from "../core";
import { useTokenStore } from "../stores/tokenStore";
import { useUIStore } from "../stores/uiStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import type { BeeStatus } from "../types/quab";
import { TerminalStatusBar } from "./TerminalStatusBar";
import { terminalConfigFor } from "../app/terminalConfig";
import { useAutoRestartHolds } from "../bees/autoRestart";
import { restartBee } from "../bees/restartBee";
import { BRANCH_POLL_MS } from "./useGitState";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const BEE = "p/claude";
const DIR = "/w/p";

interface GitAnswers {
  branch?: unknown;
  remote?: string;
  branches?: { branches: string[]; current: string };
}

function answerGit({
  branch = { branch: "main", dirty: false, hasUpstream: true },
  remote = "",
  branches,
}: GitAnswers = {}) {
  fakeIpc.answers.set("get_git_branch", () => branch);
  fakeIpc.answers.set("get_git_remote_url", () => remote);
  if (branches) fakeIpc.answers.set("get_git_branches", () => branches);
  for (const cmd of ["kill_bee", "plugin:shell|open", "switch_git_branch"]) fakeIpc.answers.set(cmd, () => null);
}

const onClear = vi.fn();

const bar = (status: BeeStatus, name: string, isVisible = true) => (
  <StrictMode>
    <TerminalStatusBar beeId={BEE} name={name} status={status} isVisible={isVisible} onClear={onClear} />
  </StrictMode>
);

async function renderBar(status: BeeStatus = "running", name = "claude", isVisible = true) {
  const view = render(bar(status, name, isVisible));
  await act(() => settle());
  return {
    ...view,
    rerenderBar: (next: BeeStatus, nextName = name, visible = isVisible) => view.rerender(bar(next, nextName, visible)),
  };
}

const countOf = (cmd: string) => fakeIpc.commands().filter((c) => c === cmd).length;
const branchButton = () => screen.getByTitle("Switch branch");

beforeEach(() => {
  fakeIpc.reset();
  onClear.mockReset();
  seedStores([makeProject("p", { path: DIR })], [makeBee(BEE, { type: "agent", status: "running" })]);
});

afterEach(() => vi.useRealTimers());

describe("git section", () => {
  test.each([
    ["a folder outside git", { branch: "", dirty: false }, "", { branch: false, dirty: false, open: false }],
    [
      "a clean repository without remote",
      { branch: "main", dirty: false, hasUpstream: false },
      "",
      { branch: true, dirty: false, open: false },
    ],
    [
      "a dirty repository with a remote",
      { branch: "dev", dirty: true, hasUpstream: true },
      "https://h/o/r",
      { branch: true, dirty: true, open: true },
    ],
  ])("%s", async (_, branch, remote, shown) => {
    answerGit({ branch, remote });
    await renderBar();
    expect(screen.queryByTitle("Switch branch") !== null).toBe(shown.branch);
    expect(screen.queryByTitle("Review") !== null).toBe(shown.branch);
    expect(screen.queryByTitle("Open") !== null).toBe(shown.open);
    if (shown.branch) {
      expect(branchButton().textContent).toBe(shown.dirty ? "dev*" : "main");
      expect(screen.getByTitle("Review").textContent).toBe("ReviewCtrl+⇧D");
    }
    expect(fakeIpc.calls.find((c) => c.cmd === "get_git_branch")!.args).toEqual({ dir: DIR });
  });

  test("polls the branch every 10 s; a failed poll keeps it, an empty name hides it, unmounting stops the timer", async () => {
    vi.useFakeTimers();
    answerGit();
    const view = await renderBar();
    const polls = countOf("get_git_branch");
    expect(branchButton().textContent).toBe("main");

    fakeIpc.answers.set("get_git_branch", () => {
      throw new Error("git gone");
    });
    await act(async () => {
      vi.advanceTimersByTime(BRANCH_POLL_MS);
      await settle();
    });
    expect(countOf("get_git_branch")).toBe(polls + 1);
    expect(branchButton().textContent).toBe("main");

    fakeIpc.answers.set("get_git_branch", () => ({ branch: "", dirty: false }));
    await act(async () => {
      vi.advanceTimersByTime(BRANCH_POLL_MS);
      await settle();
    });
    expect(screen.queryByTitle("Switch branch")).toBeNull();
    // The remote page is asked once per folder, not on every poll.
    expect(countOf("get_git_remote_url")).toBeLessThanOrEqual(2);

    view.unmount();
    const before = fakeIpc.calls.length;
    vi.advanceTimersByTime(BRANCH_POLL_MS * 3);
    expect(fakeIpc.calls.length).toBe(before);
  });

  test("a hidden bar asks git nothing; shown it asks at once and polls, hidden again it stops", async () => {
    vi.useFakeTimers();
    answerGit({ remote: "https://h/o/r" });
    const view = await renderBar("running", "claude", false);
    await act(async () => {
      vi.advanceTimersByTime(BRANCH_POLL_MS * 3);
      await settle();
    });
    expect(fakeIpc.calls).toEqual([]);

    view.rerenderBar("running", "claude", true);
    await act(() => settle());
    expect(countOf("get_git_branch")).toBe(1);
    expect(countOf("get_git_remote_url")).toBe(1);
    expect(branchButton().textContent).toBe("main");
    expect(screen.getByTitle("Open")).toBeTruthy();
    await act(async () => {
      vi.advanceTimersByTime(BRANCH_POLL_MS * 2);
      await settle();
    });
    expect(countOf("get_git_branch")).toBe(3);

    view.rerenderBar("running", "claude", false);
    await act(async () => {
      vi.advanceTimersByTime(BRANCH_POLL_MS * 3);
      await settle();
    });
    expect(countOf("get_git_branch")).toBe(3);

    // Shown again: the branch is asked at once, the remote page is not asked a second time.
    view.rerenderBar("running", "claude", true);
    await act(() => settle());
    expect(countOf("get_git_branch")).toBe(4);
    expect(countOf("get_git_remote_url")).toBe(1);
    expect(branchButton().textContent).toBe("main");
  });

  test("a project without a folder asks git nothing", async () => {
    useProjectStore.setState({ projects: new Map([["p", makeProject("p", { path: "" })]]) });
    answerGit();
    await renderBar();
    expect(fakeIpc.calls).toEqual([]);
    expect(screen.queryByTitle("Switch branch")).toBeNull();
  });

  test("a changed folder asks again and never shows the old folder's answers", async () => {
    answerGit({ remote: "https://h/o/old" });
    await renderBar();
    expect(screen.getByTitle("Open")).toBeTruthy();
    fakeIpc.answers.set("get_git_branch", (args) =>
      args?.dir === "/w/q" ? { branch: "", dirty: false } : { branch: "main", dirty: false },
    );
    fakeIpc.answers.set("get_git_remote_url", () => "");
    act(() => useProjectStore.getState().addProject(makeProject("p", { path: "/w/q" })));
    await act(() => settle());
    expect(fakeIpc.calls.filter((c) => c.cmd === "get_git_branch").at(-1)!.args).toEqual({ dir: "/w/q" });
    expect(screen.queryByTitle("Open")).toBeNull();
    expect(screen.queryByTitle("Switch branch")).toBeNull();
  });

  test("Review toggles the changes panel for this bee and shows whether it is open", async () => {
    answerGit({ branch: { branch: "main", dirty: true } });
    await renderBar();
    const review = screen.getByTitle("Review");
    expect(review.className).toContain("dirty");
    fireEvent.click(review);
    expect(useUIStore.getState().changesPanelBeeId).toBe(BEE);
    expect(review.className).toContain("active");
    fireEvent.click(review);
    expect(useUIStore.getState().changesPanelBeeId).toBeNull();
  });

  test("Open opens the remote page with the shell", async () => {
    answerGit({ remote: "https://github.com/o/r" });
    await renderBar();
    expect(screen.getByTitle("Open").textContent).toBe("OpenCtrl+⇧G");
    fireEvent.click(screen.getByTitle("Open"));
    await act(() => settle());
    expect(fakeIpc.calls.find((c) => c.cmd === "plugin:shell|open")!.args).toEqual({ path: "https://github.com/o/r" });
  });
});

describe("branch switcher", () => {
  const BRANCHES = { branches: ["develop", "feature/x", "main"], current: "main" };

  async function openList(answers: GitAnswers = { branches: BRANCHES }) {
    answerGit(answers);
    await renderBar();
    fireEvent.click(branchButton());
    await act(() => settle());
  }

  test("lists the branches in the order received with the current one marked", async () => {
    await openList();
    const list = screen.getByRole("listbox");
    expect(within(list).getByText("Switch branch")).toBeTruthy();
    const rows = within(list).getAllByRole("option");
    expect(rows.map((r) => r.textContent)).toEqual(["develop", "feature/x", "main(current)"]);
    expect(rows.map((r) => r.getAttribute("aria-selected"))).toEqual(["false", "false", "true"]);
    fireEvent.click(rows[2]);
    await act(() => settle());
    expect(countOf("switch_git_branch")).toBe(0);
    // The button re-reads the list and leaves it open.
    fireEvent.click(branchButton());
    await act(() => settle());
    expect(screen.getByRole("listbox")).toBeTruthy();
    expect(countOf("get_git_branches")).toBe(2);
  });

  test("an empty list says so; a failed listing leaves the list closed", async () => {
    await openList({ branches: { branches: [], current: "" } });
    expect(screen.getByText("No branches found")).toBeTruthy();
    act(() => fireEvent.mouseDown(document.body));
    expect(screen.queryByRole("listbox")).toBeNull();

    fakeIpc.answers.set("get_git_branches", () => {
      throw "PTY error: git branch failed: gone";
    });
    fireEvent.click(branchButton());
    await act(() => settle());
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  test("a switch checks out the branch, shows the new state and closes the list", async () => {
    await openList();
    let release!: () => void;
    fakeIpc.answers.set("switch_git_branch", () => new Promise<null>((r) => (release = () => r(null))));
    fireEvent.click(screen.getByRole("option", { name: "develop" }));
    await act(() => settle());
    expect(branchButton().textContent).toBe("Switching...");
    fakeIpc.answers.set("get_git_branch", () => ({ branch: "develop", dirty: false, hasUpstream: false }));
    await act(async () => {
      release();
      await settle();
    });
    expect(fakeIpc.calls.find((c) => c.cmd === "switch_git_branch")!.args).toEqual({ dir: DIR, branch: "develop" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(branchButton().textContent).toBe("develop");
  });

  test.each([
    [
      "PTY error: Failed to switch branch: error: pathspec 'x' did not match any file(s) known to git",
      "pathspec 'x' did not match any file(s) known to git",
    ],
    [
      "PTY error: git checkout failed: No such file or directory",
      "PTY error: git checkout failed: No such file or directory",
    ],
  ])("a refused switch keeps the list open with git's words: %j", async (error, shown) => {
    await openList();
    fakeIpc.answers.set("switch_git_branch", () => {
      throw error;
    });
    fireEvent.click(screen.getByRole("option", { name: "feature/x" }));
    await act(() => settle());
    const alert = within(screen.getByRole("listbox")).getByRole("alert");
    expect(alert.textContent).toBe(`Failed to switch branch${shown}`);
    expect(branchButton().textContent).toBe("main");
    // Opening again clears the error.
    fireEvent.click(branchButton());
    await act(() => settle());
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("a press inside the list keeps it; one outside closes it", async () => {
    await openList();
    fireEvent.mouseDown(screen.getByText("Switch branch", { selector: "div" }));
    expect(screen.getByRole("listbox")).toBeTruthy();
    fireEvent.mouseDown(branchButton());
    expect(screen.getByRole("listbox")).toBeTruthy();
    fireEvent.mouseDown(screen.getByTestId("terminal-status-bar"));
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});

describe("run controls and figures", () => {
  test.each<[BeeStatus, string[]]>([
    ["running", ["Clear", "Stop", "Restart"]],
    ["stopped", ["Clear", "Start"]],
    ["crashed", ["Clear", "Restart"]],
  ])("a %s bee offers %j", async (status, titles) => {
    answerGit();
    await renderBar(status);
    const controls = screen.getByTestId("terminal-status-bar").querySelector(".quab-status-controls")!;
    expect([...controls.querySelectorAll("button")].map((b) => b.title)).toEqual(titles);
  });

  test("stop kills the bee and marks it stopped at once; start and restart go through the restart event; clear clears", async () => {
    answerGit();
    const view = await renderBar("running");
    fireEvent.click(screen.getByTitle("Clear"));
    expect(onClear).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTitle("Restart"));
    fireEvent.click(screen.getByTitle("Stop"));
    expect(useBeeStore.getState().bees.get(BEE)!.status).toBe("stopped");
    await act(() => settle());
    expect(fakeIpc.calls.find((c) => c.cmd === "kill_bee")!.args).toEqual({ beeId: BEE });
    view.rerenderBar("stopped");
    fireEvent.click(screen.getByTitle("Start"));
    expect(fakeIpc.emit.mock.calls).toEqual([[`bee:manual-restart:${BEE}`], [`bee:manual-restart:${BEE}`]]);
  });

  // A bee that crashes at once with automatic restart comes back every 2 s, so Restart alone is no
  // way to stop it.
  test("a crashed bee that restarts by itself offers Stop, which holds its automatic restarts until started", async () => {
    answerGit();
    const looping = makeProject("p", {
      path: DIR,
      config: { name: "p", bees: { web: { command: "x", auto_restart: true } } },
    });
    seedStores([looping], [makeBee("p/web", { name: "web", configKey: "web", projectId: "p", status: "crashed" })]);
    render(<TerminalStatusBar beeId="p/web" name="web" status="crashed" isVisible onClear={onClear} />);
    await act(() => settle());
    const world = () => ({
      ...useBeeStore.getState(),
      projects: useProjectStore.getState().projects,
      autoRestartHeld: useAutoRestartHolds.getState().held,
    });
    expect(terminalConfigFor("p/web", world())!.auto_restart).toBe(true);
    fireEvent.click(screen.getByTitle("Stop"));
    await act(() => settle());
    expect(fakeIpc.calls.find((c) => c.cmd === "kill_bee")!.args).toEqual({ beeId: "p/web" });
    expect(useBeeStore.getState().bees.get("p/web")!.status).toBe("stopped");
    // A restart notice already on its way finds the view's config without automatic restart.
    expect(terminalConfigFor("p/web", world())!.auto_restart).toBe(false);
    restartBee("p/web");
    expect(terminalConfigFor("p/web", world())!.auto_restart).toBe(true);
  });

  test("a failed kill still marks the bee stopped", async () => {
    answerGit();
    fakeIpc.answers.set("kill_bee", () => {
      throw "gone";
    });
    await renderBar("running");
    fireEvent.click(screen.getByTitle("Stop"));
    await act(() => settle());
    expect(useBeeStore.getState().bees.get(BEE)!.status).toBe("stopped");
  });

  test.each<[BeeStatus, boolean]>([
    ["running", true],
    ["stopped", false],
  ])("CPU and memory of a %s bee with metrics shown: %s", async (status, shown) => {
    answerGit();
    useMetricsStore.setState({
      metrics: new Map([[BEE, { beeId: BEE, pid: 1, cpuPercent: 12.4, memoryBytes: 300 * 1024 * 1024 }]]),
    });
    await renderBar(status);
    const figures = screen.queryByText("CPU 12%");
    expect(figures !== null).toBe(shown);
    if (shown) expect(screen.getByText("MEM 300MB")).toBeTruthy();
  });

  test("the name is cut but carries its full text; the status word and dot follow the status", async () => {
    answerGit();
    const view = await renderBar("crashed", "a very long agent name");
    expect(screen.getByTitle("a very long agent name").textContent).toBe("a very long agent name");
    expect(screen.getByText("Crashed").className).toContain("crashed");
    view.rerenderBar("running", "x");
    expect(screen.getByText("Running").className).toContain("running");
  });
});

describe("token figure and dialog", () => {
  const SAMPLE: TokenEntry = {
    inputTokens: 900,
    outputTokens: 1200,
    cacheReadTokens: 50_000,
    cacheCreationTokens: 0,
    totalCostUsd: 0.004,
  };

  const setTokens = (entry: TokenEntry) => useTokenStore.setState({ tokens: new Map([[BEE, entry]]) });
  const figure = () =>
    screen.queryByTestId("terminal-status-bar")!.querySelector<HTMLButtonElement>(".quab-status-tokens");

  test.each([
    ["always", true, SAMPLE, "In 50.9K Out 1.2K · $0.0040"],
    ["cost", true, SAMPLE, "$0.0040"],
    ["cost", true, { ...SAMPLE, totalCostUsd: 0 }, "In 50.9K Out 1.2K"],
    ["never", true, SAMPLE, null],
    ["always", false, SAMPLE, null],
    ["always", true, { ...SAMPLE, inputTokens: 0, outputTokens: 0 }, null],
  ] as const)("display %s with tracking %s shows %j", async (mode, tracking, entry, text) => {
    answerGit();
    useSettingsStore.setState({ tokenDisplayMode: mode, tokenTrackingEnabled: tracking });
    setTokens(entry);
    await renderBar("running");
    expect(figure()?.textContent ?? null).toBe(text);
  });

  test("the dialog shows the breakdown, follows the store and closes on the backdrop or the cross", async () => {
    answerGit();
    setTokens({
      inputTokens: 250,
      outputTokens: 1200,
      cacheReadTokens: 100,
      cacheCreationTokens: 50,
      totalCostUsd: 0.25,
    });
    await renderBar("running");
    fireEvent.click(figure()!);
    const dialog = screen.getByRole("dialog", { name: "Token Usage" });
    // Drawn on the page body, above the whole window.
    expect(dialog.closest("[data-testid=terminal-status-bar]")).toBeNull();
    const rows = () =>
      [...dialog.querySelectorAll(".quab-token-row")].map((r) => [
        r.firstElementChild!.textContent,
        r.lastElementChild!.textContent,
        r.lastElementChild!.getAttribute("title"),
      ]);
    expect(within(dialog).getByText("claude")).toBeTruthy();
    expect(rows()).toEqual([
      ["Input tokens", "250", (250).toLocaleString()],
      ["Cache read", "100", (100).toLocaleString()],
      ["Cache creation", "50", (50).toLocaleString()],
      ["Cache hit rate", "25%", null],
      ["Output tokens", "1.2K", (1200).toLocaleString()],
      ["Total", "1.6K", (1600).toLocaleString()],
      ["Estimated cost", "$0.25", null],
    ]);

    act(() =>
      setTokens({ inputTokens: 0, outputTokens: 5, cacheReadTokens: 0, cacheCreationTokens: 0, totalCostUsd: 0 }),
    );
    expect(rows().map((r) => r[0])).toEqual(["Input tokens", "Cache read", "Cache creation", "Output tokens", "Total"]);

    fireEvent.click(dialog);
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.click(screen.getByTestId("token-backdrop"));
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(figure()!);
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  test("the dialog names the bee by its id once the bee is gone", async () => {
    answerGit();
    setTokens(SAMPLE);
    await renderBar("running");
    fireEvent.click(figure()!);
    act(() => useBeeStore.getState().removeBee(BEE));
    expect(within(screen.getByRole("dialog")).getByText(BEE)).toBeTruthy();
  });
});
