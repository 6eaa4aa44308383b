// The token figures of a bee as the status bar and the token dialog write them. Input counts
// every token read by the model: fresh input plus cache reads plus cache creation. The core sends
// `inputTokens` as the fresh input for every agent (Codex and Gemini log an input count that
// includes the cache; the core takes the cached part out), so each token is added here once.

import { formatCost, formatTokens } from "../format";
import type { Translate } from "../i18n";
import type { TokenDisplayMode } from "../stores/settingsSchema";
import type { TokenEntry } from "../core";

export function inputTotal(entry: TokenEntry): number {
  return entry.inputTokens + entry.cacheReadTokens + entry.cacheCreationTokens;
}

/** Whether a bee's token figure is shown at all. */
export function showsTokenFigure(
  entry: TokenEntry | undefined,
  running: boolean,
  trackingEnabled: boolean,
  mode: TokenDisplayMode,
): entry is TokenEntry {
  if (!running || !trackingEnabled || mode === "never" || !entry) return false;
  return entry.inputTokens > 0 || entry.outputTokens > 0;
}

export function tokenFigureText(entry: TokenEntry, mode: TokenDisplayMode, t: Translate): string {
  const cost = entry.totalCostUsd;
  if (mode === "cost" && cost > 0) return formatCost(cost);
  const input = formatTokens(inputTotal(entry));
  const output = formatTokens(entry.outputTokens);
  return cost > 0
    ? t("statusBar.tokensCost", { input, output, cost: formatCost(cost) })
    : t("statusBar.tokens", { input, output });
}

/** Cache reads as a whole percentage of all input; null when there was no input. */
export function cacheHitRate(entry: TokenEntry): number | null {
  const total = inputTotal(entry);
  return total > 0 ? Math.round((entry.cacheReadTokens * 100) / total) : null;
}
