// How long a bee has been running, in at most two units ("59s", "1m 1s", "1d 1h"). Empty when
// it has no start time or the start lies in the future (a clock set back).

export function formatUptime(startedAt: number | null, now: number = Date.now()): string {
  if (startedAt === null || startedAt === 0 || startedAt > now) return "";
  const s = Math.floor((now - startedAt) / 1000);
  if (s < 60) return `${s}s`;
  const two = (big: number, bigUnit: string, small: number, smallUnit: string) =>
    small === 0 ? `${big}${bigUnit}` : `${big}${bigUnit} ${small}${smallUnit}`;
  const m = Math.floor(s / 60);
  if (m < 60) return two(m, "m", s % 60, "s");
  const h = Math.floor(m / 60);
  if (h < 24) return two(h, "h", m % 60, "m");
  return two(Math.floor(h / 24), "d", h % 24, "h");
}

const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;

/** How long the text of `formatUptime` stays the same: its smallest unit shown, less what passed of it. */
export function msUntilUptimeChanges(startedAt: number, now: number = Date.now()): number {
  const elapsed = Math.max(0, now - startedAt);
  const unit = elapsed < HOUR ? SECOND : elapsed < 24 * HOUR ? MINUTE : HOUR;
  return unit - (elapsed % unit);
}
