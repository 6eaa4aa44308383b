// Which agent a bee's command runs, read from the command text alone.

export const AGENT_KINDS = ["claude", "codex", "gemini", "opencode", "cline", "aider", "amp"] as const;
export type AgentKind = (typeof AGENT_KINDS)[number];

/** The first kind, in the order above, whose name the lower-cased command contains. */
export function agentKindOf(command: string): AgentKind | null {
  const lower = command.toLowerCase();
  return AGENT_KINDS.find((kind) => lower.includes(kind)) ?? null;
}
