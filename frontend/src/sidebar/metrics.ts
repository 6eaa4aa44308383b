// When CPU, memory and token figures are shown beside bees and projects. A threshold is "always",
// "never", or a number (percent for CPU, MiB for memory) from which on the figure shows.

import { formatBytes, formatCost, formatPercent, formatTokens } from "../format";
import type { ProcessMetrics, TokenEntry } from "../core";
import type { Threshold, TokenDisplayMode } from "../stores/settingsStore";

const MIB = 1048576;

function reaches(threshold: Threshold, value: number): boolean {
  const limit = Number(threshold);
  return Number.isFinite(limit) && value >= limit;
}

/** A bee's figure: "always" shows it even at 0. */
export function processFigureShown(threshold: Threshold, value: number): boolean {
  if (threshold === "never") return false;
  return threshold === "always" || reaches(threshold, value);
}

/** A project's sum: "always" shows it only above 0. */
export function projectFigureShown(threshold: Threshold, value: number): boolean {
  if (value > 0 && threshold === "always") return true;
  return threshold !== "never" && reaches(threshold, value);
}

export interface ProcessThresholds {
  cpu: Threshold;
  mem: Threshold;
}

/** The CPU and memory badge of a running bee, or "" when nothing shows. */
export function processBadge(entry: ProcessMetrics | undefined, t: ProcessThresholds): string {
  if (!entry) return "";
  const parts: string[] = [];
  if (processFigureShown(t.cpu, entry.cpuPercent)) parts.push(formatPercent(entry.cpuPercent));
  if (processFigureShown(t.mem, entry.memoryBytes / MIB)) parts.push(formatBytes(entry.memoryBytes));
  return parts.join(" · ");
}

/** Every token of the bee once: `inputTokens` is the fresh input for every agent, apart from the cache. */
export function tokenTotal(entry: TokenEntry): number {
  return entry.inputTokens + entry.cacheReadTokens + entry.cacheCreationTokens + entry.outputTokens;
}

/** The token badge of a running agent ("· $0.0040", "· 1.2K/tk"), or "" when nothing shows. */
export function tokenBadge(entry: TokenEntry | undefined, trackingEnabled: boolean, mode: TokenDisplayMode): string {
  if (!entry || !trackingEnabled || mode === "never") return "";
  const total = tokenTotal(entry);
  if (total <= 0) return "";
  if (entry.totalCostUsd > 0) return `· ${formatCost(entry.totalCostUsd)}`;
  return mode === "cost" ? "" : `· ${formatTokens(total)}/tk`;
}

export interface ProjectSums {
  /** Tenths of a percent. */
  cpuTenths: number;
  kib: number;
}

export function projectSums(metrics: Map<string, ProcessMetrics>, beeIds: string[]): ProjectSums {
  let cpu = 0;
  let bytes = 0;
  for (const id of beeIds) {
    const entry = metrics.get(id);
    if (!entry) continue;
    cpu += entry.cpuPercent;
    bytes += entry.memoryBytes;
  }
  return { cpuTenths: Math.round(cpu * 10), kib: Math.round(bytes / 1024) };
}

export interface SummaryInputs {
  sums: ProjectSums;
  cpuThreshold: Threshold;
  memThreshold: Threshold;
  running: number;
  total: number;
}

/** The project header's summary: CPU, memory, then running/total (or the total alone). */
export function projectSummaryText({ sums, cpuThreshold, memThreshold, running, total }: SummaryInputs): string {
  const cpu = sums.cpuTenths / 10;
  const bytes = sums.kib * 1024;
  let text = "";
  if (projectFigureShown(cpuThreshold, cpu)) text += `${formatPercent(cpu)} · `;
  if (projectFigureShown(memThreshold, bytes / MIB)) text += `${formatBytes(bytes)} · `;
  return text + (running > 0 ? `${running}/${total}` : String(total));
}
