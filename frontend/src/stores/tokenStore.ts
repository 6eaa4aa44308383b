// Token figures per agent bee. Each event carries running totals, so a record replaces the
// stored one; bees missing from an event keep their last figures.

import { create } from "zustand";
import { listen } from "../core";

export interface TokenEntry {
  inputTokens: number;
  outputTokens: number;
  cacheReadTokens: number;
  cacheCreationTokens: number;
  totalCostUsd: number;
}

export interface TokenRecord extends TokenEntry {
  beeId: string;
}

export interface TokensUpdate {
  tokens: TokenRecord[];
}

interface TokenState {
  tokens: Map<string, TokenEntry>;
}

export const useTokenStore = create<TokenState>()(() => ({ tokens: new Map() }));

export function applyTokensUpdate(update: TokensUpdate): void {
  if (!Array.isArray(update?.tokens)) return;
  useTokenStore.setState((s) => {
    const tokens = new Map(s.tokens);
    for (const r of update.tokens) {
      tokens.set(r.beeId, {
        inputTokens: r.inputTokens,
        outputTokens: r.outputTokens,
        cacheReadTokens: r.cacheReadTokens,
        cacheCreationTokens: r.cacheCreationTokens,
        totalCostUsd: r.totalCostUsd,
      });
    }
    return { tokens };
  });
}

let tokenListenerStarted = false;

/** Registers the one "tokens:update" listener of the page; later calls do nothing. */
export function startTokenListener(): void {
  if (tokenListenerStarted) return;
  tokenListenerStarted = true;
  Promise.resolve()
    .then(() => listen<TokensUpdate>("tokens:update", (e) => applyTokensUpdate(e.payload)))
    .catch(() => {
      tokenListenerStarted = false;
    });
}
