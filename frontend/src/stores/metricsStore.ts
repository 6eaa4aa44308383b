// CPU and memory figures per bee, as the resource monitor last reported them. A bee keeps its
// last entry after it stops.

import { create } from "zustand";
import { listen, type MetricsUpdate, type ProcessMetrics } from "../core";

interface MetricsState {
  metrics: Map<string, ProcessMetrics>;
}

export const useMetricsStore = create<MetricsState>()(() => ({ metrics: new Map() }));

function sameFigures(a: ProcessMetrics | undefined, b: ProcessMetrics): boolean {
  return a !== undefined && a.pid === b.pid && a.cpuPercent === b.cpuPercent && a.memoryBytes === b.memoryBytes;
}

/** An entry whose figures did not change keeps its object, and an update that changes nothing
 *  keeps the map: every 5 s the monitor reports every running bee, and each row and status bar
 *  that follows an entry would otherwise render again for figures that stayed the same. */
export function applyMetricsUpdate(update: MetricsUpdate): void {
  if (!Array.isArray(update?.processes)) return;
  useMetricsStore.setState((s) => {
    const changed = update.processes.filter((entry) => !sameFigures(s.metrics.get(entry.beeId), entry));
    if (changed.length === 0) return s;
    const metrics = new Map(s.metrics);
    for (const entry of changed) metrics.set(entry.beeId, entry);
    return { metrics };
  });
}

let metricsListenerStarted = false;

/** Registers the one "metrics:update" listener of the page; later calls do nothing. */
export function startMetricsListener(): void {
  if (metricsListenerStarted) return;
  metricsListenerStarted = true;
  Promise.resolve()
    .then(() => listen("metrics:update", (e) => applyMetricsUpdate(e.payload)))
    .catch(() => {
      metricsListenerStarted = false;
    });
}
