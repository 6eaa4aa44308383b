import { makeBee, makeProject } from "../testing/fixtures";
import type { ProcessMetrics, TokenEntry } from "../core";
import { filterProjectBees } from "./filter";
import { reorderedWorkspacePaths } from "./projectList";
import {
  processBadge,
  processFigureShown,
  projectFigureShown,
  projectSums,
  projectSummaryText,
  tokenBadge,
} from "./metrics";
import { planSections, sectionRows } from "./sections";
import { makeWorkspaceId } from "./useWorkspaces";

describe("filter", () => {
  const project = makeProject("p", { config: { name: "Web Shop", bees: {} } });
  const bees = [
    makeBee("p/api", { name: "API server", command: "cargo run" }),
    makeBee("p/ui", { name: "ui", command: "npm run DEV" }),
  ];
  test.each([
    ["", ["p/api", "p/ui"]],
    ["api", ["p/api"]],
    ["SERVER", ["p/api"]],
    ["dev", ["p/ui"]],
    ["shop", []],
    ["missing", null],
  ])("filter %j shows %j", (filter, expected) => {
    const shown = filterProjectBees(project, bees, filter);
    expect(shown === null ? null : shown.map((b) => b.id)).toEqual(expected);
  });

  test("the project's own name is used when its config has none", () => {
    const unnamed = makeProject("p", { name: "folder-name", config: { bees: {} } });
    expect(filterProjectBees(unnamed, bees, "FOLDER")).toEqual([]);
  });
});

describe("sections", () => {
  test("numbers run on across agents, terminals and commands, the queen's bees last in theirs", () => {
    const bees = [
      makeBee("c1", { type: "command" }),
      makeBee("queen/q", { type: "agent" }),
      makeBee("a1", { type: "agent" }),
      makeBee("t1", { type: "terminal" }),
      makeBee("a2", { type: "agent" }),
    ];
    const plan = planSections(bees, bees);
    expect(plan.map((s) => [s.type, s.bees.map((b) => [b.id, s.numbers.get(b.id)])])).toEqual([
      [
        "agent",
        [
          ["a1", 1],
          ["a2", 2],
          ["queen/q", 3],
        ],
      ],
      ["terminal", [["t1", 4]]],
      ["command", [["c1", 5]]],
    ]);
  });

  test("a filtered list keeps the numbers of the whole project", () => {
    const all = [makeBee("a1", { type: "agent" }), makeBee("t1", { type: "terminal" }), makeBee("c1")];
    const plan = planSections([all[2]], all);
    expect(plan.flatMap((s) => s.bees.map((b) => [b.id, s.numbers.get(b.id)]))).toEqual([["c1", 3]]);
  });

  test("the queen's bees come after the section's own ones", () => {
    const rows = sectionRows([makeBee("queen/x"), makeBee("p/a"), makeBee("queen/y"), makeBee("p/b")]);
    expect(rows.own.map((b) => b.id)).toEqual(["p/a", "p/b"]);
    expect(rows.subAgents.map((b) => b.id)).toEqual(["queen/x", "queen/y"]);
  });
});

describe("figures", () => {
  test.each([
    ["always", 0, true],
    ["never", 99, false],
    ["50", 49.9, false],
    ["50", 50, true],
    ["50", 80, true],
  ])("a bee's figure with threshold %s at %d shows: %s", (threshold, value, shown) => {
    expect(processFigureShown(threshold, value)).toBe(shown);
  });

  test.each([
    ["always", 0, false],
    ["always", 0.1, true],
    ["never", 99, false],
    ["50", 50, true],
    ["50", 10, false],
  ])("a project's sum with threshold %s at %d shows: %s", (threshold, value, shown) => {
    expect(projectFigureShown(threshold, value)).toBe(shown);
  });

  const entry = (cpuPercent: number, memoryBytes: number): ProcessMetrics => ({
    beeId: "b",
    pid: 1,
    cpuPercent,
    memoryBytes,
  });
  test.each([
    [entry(12.3, 200 * 1048576), { cpu: "always", mem: "always" }, "12% · 200MB"],
    [entry(0, 0), { cpu: "always", mem: "never" }, "0.0%"],
    [entry(30, 100 * 1048576), { cpu: "50", mem: "100" }, "100MB"],
    [entry(30, 99 * 1048576), { cpu: "50", mem: "100" }, ""],
    [undefined, { cpu: "always", mem: "always" }, ""],
  ])("process badge %#", (e, thresholds, text) => {
    expect(processBadge(e, thresholds)).toBe(text);
  });

  const tokens = (total: number, cost: number): TokenEntry => ({
    inputTokens: total,
    outputTokens: 0,
    cacheReadTokens: 0,
    cacheCreationTokens: 0,
    totalCostUsd: cost,
  });
  test.each([
    [tokens(1500, 0), true, "always", "· 1.5K/tk"],
    [tokens(1500, 0.004), true, "always", "· $0.0040"],
    [tokens(1500, 0), true, "cost", ""],
    [tokens(1500, 0.004), true, "cost", "· $0.0040"],
    [tokens(1500, 0.5), true, "never", ""],
    [tokens(1500, 0.5), false, "always", ""],
    [tokens(0, 0.5), true, "always", ""],
    [undefined, true, "always", ""],
    // A Codex record from the core: 16,009 input (13,312 of them cached) and 420 output tokens.
    [{ ...tokens(2697, 0), cacheReadTokens: 13_312, outputTokens: 420 }, true, "always", "· 16.4K/tk"],
  ] as const)("token badge %#", (e, tracking, mode, text) => {
    expect(tokenBadge(e, tracking, mode)).toBe(text);
  });

  test("project sums include stopped bees' last entries and round to tenths and KiB", () => {
    const metrics = new Map([
      ["a", entry(1.04, 1500)],
      ["b", entry(2.02, 2600)],
      ["other", entry(50, 1 << 30)],
    ]);
    const sums = projectSums(metrics, ["a", "b", "gone"]);
    expect(sums).toEqual({ cpuTenths: 31, kib: 4 });
    expect(projectSummaryText({ sums, cpuThreshold: "always", memThreshold: "always", running: 1, total: 3 })).toBe(
      "3.1% · 4KB · 1/3",
    );
    expect(
      projectSummaryText({
        sums: { cpuTenths: 0, kib: 0 },
        cpuThreshold: "always",
        memThreshold: "never",
        running: 0,
        total: 2,
      }),
    ).toBe("2");
  });
});

test.each([
  ["Work", "work-1700000000000"],
  ["  Side   Projects ", "-side-projects--1700000000000"],
  ["Client: ACME (2024)!", "client-acme-2024-1700000000000"],
  ["Über Café", "ber-caf-1700000000000"],
  ["", "-1700000000000"],
])("makeWorkspaceId(%j) is %j", (name, id) => {
  expect(makeWorkspaceId(name, 1700000000000)).toBe(id);
});

// A reorder keeps every path of the workspace whose project is not open: a project shown as
// missing must not leave the workspace at the next drag.
test.each<[string, string[], string[], string[], string[]]>([
  ["open ones reordered around a missing one", ["a", "gone", "b"], ["b", "a"], ["gone"], ["b", "gone", "a"]],
  ["a path neither open nor missing goes", ["a", "closed", "b"], ["a", "b"], [], ["a", "b"]],
  ["open projects of other workspaces stay out", ["a"], ["x", "a"], [], ["a"]],
])("workspace order: %s", (_name, listed, open, missing, expected) => {
  expect(reorderedWorkspacePaths(listed, open, new Map(missing.map((p) => [p, "gone"])))).toEqual(expected);
});
