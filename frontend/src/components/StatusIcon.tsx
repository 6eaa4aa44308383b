// The hexagon marks of a bee's and a project's state.

import type { ReactNode } from "react";
import type { BeeStatus } from "../types/quab";

// The theme's state colours, which stand at 3:1 on every ground in both variants.
export const STATUS_COLORS: Record<BeeStatus, string> = {
  running: "var(--quab-success)",
  stopped: "var(--quab-stopped)",
  crashed: "var(--quab-error)",
};

const colorOf = (status: BeeStatus) => STATUS_COLORS[status] ?? STATUS_COLORS.stopped;

/** The square both marks are drawn in, `box` units a side, named for the state it shows. */
function StatusMark({
  status,
  size,
  box,
  children,
}: {
  status: BeeStatus;
  size: number;
  box: number;
  children: ReactNode;
}) {
  return (
    <svg
      width={size}
      height={size}
      viewBox={`0 0 ${box} ${box}`}
      role="img"
      aria-label={status}
      data-status={status}
      style={{ flexShrink: 0 }}
    >
      {children}
    </svg>
  );
}

export function StatusIcon({ status, size = 8 }: { status: BeeStatus; size?: number }) {
  return (
    <StatusMark status={status} size={size} box={12}>
      <polygon points="6,0.5 11,3.25 11,8.75 6,11.5 1,8.75 1,3.25" fill={colorOf(status)} />
    </StatusMark>
  );
}

export function ProjectStatusIcon({ status, size = 12 }: { status: BeeStatus; size?: number }) {
  const color = colorOf(status);
  return (
    <StatusMark status={status} size={size} box={16}>
      <polygon points="8,1 14,4.5 14,11.5 8,15 2,11.5 2,4.5" fill="none" stroke={color} strokeWidth={1.2} />
      <polygon points="8,4.5 11,6.25 11,9.75 8,11.5 5,9.75 5,6.25" fill={color} />
    </StatusMark>
  );
}
