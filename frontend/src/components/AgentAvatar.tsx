// A bee's place in a row: the agent's picture with a status dot when the command runs a known
// agent, else the plain status hexagon, so a bee is never shown without its state.

import type { BeeStatus } from "../types/quab";
import { AGENT_PICTURES } from "./agentPictures";
import { agentKindOf } from "./agentKind";
import { StatusIcon } from "./StatusIcon";

const DOT_COLORS: Record<BeeStatus, string> = {
  running: "var(--quab-success)",
  stopped: "var(--quab-text-faint)",
  crashed: "var(--quab-error)",
};

/** The picture of the agent kind the command names, or null for a kind without one. */
export function agentPictureFor(command: string): string | null {
  const kind = agentKindOf(command);
  return kind ? (AGENT_PICTURES[kind] ?? null) : null;
}

export function AgentAvatar({ command, status, size = 18 }: { command: string; status: BeeStatus; size?: number }) {
  const picture = agentPictureFor(command);
  if (!picture) {
    return (
      <span
        style={{
          width: size,
          height: size,
          display: "inline-flex",
          alignItems: "center",
          justifyContent: "center",
          flexShrink: 0,
        }}
      >
        <StatusIcon status={status} />
      </span>
    );
  }
  const dot = Math.max(6, Math.round(size * 0.38));
  return (
    <span style={{ position: "relative", width: size, height: size, display: "inline-block", flexShrink: 0 }}>
      <img
        src={picture}
        alt=""
        width={size}
        height={size}
        draggable={false}
        style={{ width: size, height: size, borderRadius: "50%", display: "block" }}
      />
      <span
        data-testid="agent-status-dot"
        data-status={status}
        style={{
          position: "absolute",
          right: 0,
          bottom: 0,
          width: dot,
          height: dot,
          borderRadius: "50%",
          background: DOT_COLORS[status] ?? DOT_COLORS.stopped,
          boxShadow: "0 0 0 1.5px var(--quab-surface)",
        }}
      />
    </span>
  );
}
