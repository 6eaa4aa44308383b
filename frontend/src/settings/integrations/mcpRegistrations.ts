// The three agent tools the queen MCP server can be registered in, with how the settings tab shows
// each registration. The status replies all carry the bound port; the Claude one is the port the
// tab keeps.

import { agentTools, type McpTarget } from "../../core";

export type { McpTarget };
export const MCP_TARGETS: readonly McpTarget[] = ["claude", "codex", "gemini"];

interface McpTargetInfo {
  /** The server route the tool's entry points at. */
  route: "/sse" | "/mcp";
  toggleKey: string;
  descKey: string;
  activeKey: string;
  failureText: string;
}

export const MCP_TARGET_INFO: Record<McpTarget, McpTargetInfo> = {
  claude: {
    route: "/sse",
    toggleKey: "integrations.queenToggle",
    descKey: "integrations.queenDesc",
    activeKey: "integrations.queenActive",
    failureText: "Failed to update Claude MCP:",
  },
  codex: {
    route: "/mcp",
    toggleKey: "integrations.codexToggle",
    descKey: "integrations.codexDesc",
    activeKey: "integrations.codexActive",
    failureText: "Failed to update Codex MCP:",
  },
  gemini: {
    route: "/sse",
    toggleKey: "integrations.geminiToggle",
    descKey: "integrations.geminiDesc",
    activeKey: "integrations.geminiActive",
    failureText: "Failed to update Gemini MCP:",
  },
};

export const QUEEN_TOOL_NAMES =
  "spawn_bee, kill_bee, restart_bee, list_bees, get_bee_status, read_output, write_input, notify";

export interface McpRegistrations {
  enabled: Record<McpTarget, boolean>;
  port: number;
}

export const NO_REGISTRATIONS: McpRegistrations = {
  enabled: { claude: false, codex: false, gemini: false },
  port: 0,
};

/** All three together; any failure (or a reply of the wrong shape) reads as nothing registered. */
export async function queryRegistrations(): Promise<McpRegistrations> {
  try {
    const [claude, codex, gemini] = await Promise.all(MCP_TARGETS.map((target) => agentTools.mcpStatus(target)));
    return {
      enabled: { claude: claude.enabled === true, codex: codex.enabled === true, gemini: gemini.enabled === true },
      port: typeof claude.port === "number" ? claude.port : 0,
    };
  } catch {
    return NO_REGISTRATIONS;
  }
}

export function endpointLine(target: McpTarget, port: number): string {
  return `Port: ${port} · http://localhost:${port}${MCP_TARGET_INFO[target].route}`;
}
