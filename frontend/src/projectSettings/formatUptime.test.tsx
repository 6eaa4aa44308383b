import { act, render, screen } from "@testing-library/react";
import { formatUptime, msUntilUptimeChanges } from "./formatUptime";
import { Uptime } from "./Uptime";

const NOW = 1_800_000_000_000;
const ago = (seconds: number) => NOW - seconds * 1000;

test.each([
  [0, "0s"],
  [59, "59s"],
  [59.999, "59s"],
  [60, "1m"],
  [61, "1m 1s"],
  [3599, "59m 59s"],
  [3600, "1h"],
  [3660, "1h 1m"],
  [7200, "2h"],
  [86399, "23h 59m"],
  [86400, "1d"],
  [90000, "1d 1h"],
  [10 * 86400 + 59, "10d"],
])("%d s running gives %j", (seconds, expected) => {
  expect(formatUptime(ago(seconds), NOW)).toBe(expected);
});

test.each([
  ["no start time", null],
  ["a zero start time", 0],
  ["a start in the future", NOW + 1],
])("%s gives an empty text", (_, startedAt) => {
  expect(formatUptime(startedAt, NOW)).toBe("");
});

test.each([
  [0, 1000],
  [59_400, 600],
  [3_599_999, 1],
  [3_600_000, 60_000],
  [3_630_000, 30_000],
  [86_400_000, 3_600_000],
])("after %d ms the text next changes in %d ms", (elapsed, wait) => {
  expect(msUntilUptimeChanges(NOW - elapsed, NOW)).toBe(wait);
});

// The uptime stood still until something else happened to re-render its row.
test("a shown uptime counts on by itself", () => {
  vi.useFakeTimers({ now: NOW });
  try {
    render(<Uptime startedAt={NOW - 58_000} />);
    expect(screen.getByText("58s")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByText("59s")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByText("1m")).toBeTruthy();
  } finally {
    vi.useRealTimers();
  }
});
