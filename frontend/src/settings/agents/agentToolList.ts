// Pure rules of the agent tool list: the known tools "Detect" proposes, the argument suggestions
// per tool type, and the list edits (detect, save, delete, chip toggle). A tool is identified by
// its name and command together; nothing here touches the store.

import type { AgentTool } from "../../stores/settingsStore";

const known = (name: string, defaultArgs = ""): AgentTool => ({
  name,
  command: name.toLowerCase(),
  defaultArgs,
  enabled: true,
  detectedType: name.toLowerCase(),
});

export const KNOWN_AGENT_TOOLS: readonly AgentTool[] = [
  known("Claude", "--dangerously-skip-permissions"),
  known("Codex"),
  known("Gemini"),
  known("OpenCode"),
  known("Amp"),
  known("Aider"),
  known("Cline"),
];

const SUGGESTED_ARGS: Record<string, readonly string[]> = {
  claude: ["--dangerously-skip-permissions", "--model sonnet", "--model haiku", "--permission-mode plan"],
  codex: ["--full-auto", "--model o4-mini", "--model o3", "-a never"],
  gemini: ["--yolo", "--sandbox", "--approval-mode auto_edit", "-o json"],
  opencode: ["--dangerously-skip-permissions", "--quiet"],
  amp: ["--dangerously-allow-all", "--mode rush", "--notify", "-x"],
  aider: ["--yes", "--no-auto-commits", "--watch-files", "--model gpt-4o"],
  cline: ["--yolo", "--plan", "--act", "--json"],
};

/** An unknown type (a hand-made tool) is offered Claude's suggestions. */
export function suggestedArgs(detectedType: string): readonly string[] {
  return Object.hasOwn(SUGGESTED_ARGS, detectedType) ? SUGGESTED_ARGS[detectedType] : SUGGESTED_ARGS.claude;
}

export function newAgentTool(): AgentTool {
  return { name: "New Agent", command: "", defaultArgs: "", enabled: true, detectedType: "" };
}

/**
 * One tool per command: a later tool replaces an earlier one with the same command in the
 * earlier one's place, then every known tool whose command is missing is appended in order.
 */
export function detectAgentTools(current: readonly AgentTool[]): AgentTool[] {
  const byCommand = new Map<string, AgentTool>();
  for (const tool of current) byCommand.set(tool.command, tool);
  for (const proposal of KNOWN_AGENT_TOOLS) {
    if (!byCommand.has(proposal.command)) byCommand.set(proposal.command, { ...proposal });
  }
  return [...byCommand.values()];
}

const sameTool = (a: AgentTool, b: AgentTool) => a.name === b.name && a.command === b.command;

/** Puts `edited` in place of the first tool matching `opened`, or appends it when none does. */
export function saveAgentTool(list: readonly AgentTool[], opened: AgentTool, edited: AgentTool): AgentTool[] {
  const at = list.findIndex((t) => sameTool(t, opened));
  if (at < 0) return [...list, edited];
  return list.map((t, i) => (i === at ? edited : t));
}

/** Removes every tool matching `opened`. */
export function deleteAgentTool(list: readonly AgentTool[], opened: AgentTool): AgentTool[] {
  return list.filter((t) => !sameTool(t, opened));
}

/** A chip is lit while the arguments contain its text anywhere. */
export function chipActive(args: string, chip: string): boolean {
  return args.includes(chip);
}

/** A lit chip's first occurrence is cut out (blank runs collapsed); another chip is appended. */
export function toggleChip(args: string, chip: string): string {
  if (chipActive(args, chip)) return args.replace(chip, "").replace(/\s+/g, " ").trim();
  return `${args} ${chip}`.trim();
}
