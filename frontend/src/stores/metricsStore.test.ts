// The monitor reports every running bee every 5 s, mostly with the same figures; followers of an
// entry must see a change only when a figure changed.

import type { ProcessMetrics } from "../core";
import { applyMetricsUpdate, useMetricsStore } from "./metricsStore";

const entry = (beeId: string, cpuPercent = 0, memoryBytes = 4096, pid = 7): ProcessMetrics => ({
  beeId,
  pid,
  cpuPercent,
  memoryBytes,
});

beforeEach(() => {
  applyMetricsUpdate({ processes: [entry("p/a"), entry("p/b")] });
});

test("a report with the same figures keeps the map and every entry", () => {
  const before = useMetricsStore.getState().metrics;
  applyMetricsUpdate({ processes: [entry("p/a"), entry("p/b")] });
  expect(useMetricsStore.getState().metrics).toBe(before);
});

test.each([
  ["CPU", entry("p/a", 1.5)],
  ["memory", entry("p/a", 0, 8192)],
  ["process id", entry("p/a", 0, 4096, 8)],
])("a changed %s replaces only that bee's entry", (_, changed) => {
  const before = useMetricsStore.getState().metrics;
  applyMetricsUpdate({ processes: [changed, entry("p/b")] });
  const after = useMetricsStore.getState().metrics;
  expect(after).not.toBe(before);
  expect(after.get("p/a")).toEqual(changed);
  expect(after.get("p/b")).toBe(before.get("p/b"));
});

test("a new bee is added and a bee missing from the report keeps its last entry", () => {
  const before = useMetricsStore.getState().metrics;
  applyMetricsUpdate({ processes: [entry("p/c", 2)] });
  const after = useMetricsStore.getState().metrics;
  expect(after.get("p/c")).toEqual(entry("p/c", 2));
  expect(after.get("p/a")).toBe(before.get("p/a"));
});
