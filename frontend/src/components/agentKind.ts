// Which agent a bee's command runs, read from the command text alone.

export const AGENT_KINDS = ["claude", "codex", "gemini", "opencode", "cline", "aider", "amp"] as const;
export type AgentKind = (typeof AGENT_KINDS)[number];

/** The first kind, in the order above, whose name the lower-cased command contains. */
export function agentKindOf(command: string): AgentKind | null {
  const lower = command.toLowerCase();
  return AGENT_KINDS.find((kind) => lower.includes(kind)) ?? null;
}

/**
 * Whether the command names the agent as a word of its own ("npx @openai/codex", "claude-code")
 * rather than inside another word ("npm run example" contains "amp" but runs no agent).
 */
export function namesAgent(command: string, kind: AgentKind): boolean {
  return new RegExp(`(^|[^a-z0-9])${kind}([^a-z0-9]|$)`).test(command.toLowerCase());
}
