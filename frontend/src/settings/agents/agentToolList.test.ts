import { defaultAgentTools } from "../../stores/settingsSchema";
import type { AgentTool } from "../../stores/settingsStore";
import {
  deleteAgentTool,
  detectAgentTools,
  newAgentTool,
  saveAgentTool,
  suggestedArgs,
  toggleChip,
} from "./agentToolList";

const tool = (name: string, command: string, extra: Partial<AgentTool> = {}): AgentTool => ({
  name,
  command,
  defaultArgs: "",
  enabled: true,
  detectedType: command,
  ...extra,
});

describe("detect", () => {
  test("on the default list it appends only Aider, and a second run changes nothing", () => {
    const detected = detectAgentTools(defaultAgentTools());
    expect(detected.map((t) => t.name)).toEqual(["Claude", "Codex", "Gemini", "OpenCode", "Amp", "Cline", "Aider"]);
    expect(detected.at(-1)).toEqual(tool("Aider", "aider"));
    expect(detectAgentTools(detected)).toEqual(detected);
  });

  test("two tools with one command become one: the later tool's values in the earlier place", () => {
    const mine = tool("My Claude", "claude", { defaultArgs: "--model haiku", enabled: false });
    const detected = detectAgentTools([tool("Claude", "claude"), tool("Codex", "codex"), mine]);
    expect(detected.slice(0, 2)).toEqual([mine, tool("Codex", "codex")]);
    expect(detected.filter((t) => t.command === "claude")).toHaveLength(1);
  });

  test("an empty list receives every known tool in order, Claude with its default arguments", () => {
    const detected = detectAgentTools([]);
    expect(detected.map((t) => t.command)).toEqual(["claude", "codex", "gemini", "opencode", "amp", "aider", "cline"]);
    expect(detected[0].defaultArgs).toBe("--dangerously-skip-permissions");
    expect(detected.every((t) => t.enabled && t.detectedType === t.command)).toBe(true);
  });
});

describe("save and delete find the opened tool by name and command", () => {
  const list = [tool("A", "a"), tool("B", "b"), tool("A", "a", { defaultArgs: "twin" })];

  test.each([
    ["replaces only the first match", tool("A", "a"), ["A2", "B", "A"]],
    ["appends a tool that is not listed", newAgentTool(), ["A", "B", "A", "A2"]],
    ["does not match on the name alone", tool("B", "other"), ["A", "B", "A", "A2"]],
  ])("save %s", (_, opened, names) => {
    const saved = saveAgentTool(list, opened, { ...opened, name: "A2" });
    expect(saved.map((t) => t.name)).toEqual(names);
  });

  test.each([
    ["removes every match", tool("A", "a"), ["B"]],
    ["leaves the list as it was for a new, unsaved tool", newAgentTool(), ["A", "B", "A"]],
  ])("delete %s", (_, opened, names) => {
    expect(deleteAgentTool(list, opened).map((t) => t.name)).toEqual(names);
  });
});

test.each([
  ["a lit chip is cut out and the blanks closed", "--yes --model gpt-4o", "--model gpt-4o", "--yes"],
  ["another chip is appended after one blank", "--yes", "--watch-files", "--yes --watch-files"],
  ["a chip on empty arguments stands alone", "", "--yes", "--yes"],
  ["only the first occurrence goes", "--yes  --act --yes", "--yes", "--act --yes"],
  ["a chip inside a longer argument counts as lit", "--yolo-mode", "--yolo", "-mode"],
  ["text with replacement patterns is taken literally", "$& --act", "--plan", "$& --act --plan"],
])("chip toggle: %s", (_, args, chip, result) => {
  expect(toggleChip(args, chip)).toBe(result);
});

test.each([
  ["aider", ["--yes", "--no-auto-commits", "--watch-files", "--model gpt-4o"]],
  ["cline", ["--yolo", "--plan", "--act", "--json"]],
  ["", ["--dangerously-skip-permissions", "--model sonnet", "--model haiku", "--permission-mode plan"]],
  ["constructor", ["--dangerously-skip-permissions", "--model sonnet", "--model haiku", "--permission-mode plan"]],
])("suggestions for type %j", (type, chips) => {
  expect(suggestedArgs(type)).toEqual(chips);
});
