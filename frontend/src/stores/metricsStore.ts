// CPU and memory figures per bee, as the resource monitor last reported them. A bee keeps its
// last entry after it stops.

import { create } from "zustand";
import { listen } from "../core";

export interface ProcessMetrics {
  beeId: string;
  pid: number;
  cpuPercent: number;
  memoryBytes: number;
}

export interface MetricsUpdate {
  processes: ProcessMetrics[];
}

interface MetricsState {
  metrics: Map<string, ProcessMetrics>;
}

export const useMetricsStore = create<MetricsState>()(() => ({ metrics: new Map() }));

export function applyMetricsUpdate(update: MetricsUpdate): void {
  if (!Array.isArray(update?.processes)) return;
  useMetricsStore.setState((s) => {
    const metrics = new Map(s.metrics);
    for (const entry of update.processes) metrics.set(entry.beeId, entry);
    return { metrics };
  });
}

let metricsListenerStarted = false;

/** Registers the one "metrics:update" listener of the page; later calls do nothing. */
export function startMetricsListener(): void {
  if (metricsListenerStarted) return;
  metricsListenerStarted = true;
  Promise.resolve()
    .then(() => listen<MetricsUpdate>("metrics:update", (e) => applyMetricsUpdate(e.payload)))
    .catch(() => {
      metricsListenerStarted = false;
    });
}
