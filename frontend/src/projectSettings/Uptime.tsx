// A running bee's uptime that keeps itself current: it renders again exactly when its text
// changes (each second in the first hour, then each minute, then each hour), and only while shown.

import { useEffect, useState } from "react";
import { formatUptime, msUntilUptimeChanges } from "./formatUptime";

export function Uptime({ startedAt, className }: { startedAt: number | null; className?: string }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (startedAt === null || startedAt === 0) return;
    const timer = setTimeout(() => setNow(Date.now()), msUntilUptimeChanges(startedAt, now));
    return () => clearTimeout(timer);
  }, [startedAt, now]);
  return <span className={className}>{formatUptime(startedAt, now)}</span>;
}
