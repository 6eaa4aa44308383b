// Token figures per agent bee. Each event carries running totals, so a record replaces the
// stored one; bees missing from an event keep their last figures.

import { create } from "zustand";
import { listen, type TokenEntry, type TokenRecord, type TokensUpdate } from "../core";

interface TokenState {
  tokens: Map<string, TokenEntry>;
}

export const useTokenStore = create<TokenState>()(() => ({ tokens: new Map() }));

function sameTokens(a: TokenEntry | undefined, b: TokenRecord): boolean {
  return (
    a !== undefined &&
    a.inputTokens === b.inputTokens &&
    a.outputTokens === b.outputTokens &&
    a.cacheReadTokens === b.cacheReadTokens &&
    a.cacheCreationTokens === b.cacheCreationTokens &&
    a.totalCostUsd === b.totalCostUsd
  );
}

/** An entry whose figures did not change keeps its object, and an update that changes nothing
 *  keeps the map: each event lists every agent, and a row follows only its own entry. */
export function applyTokensUpdate(update: TokensUpdate): void {
  if (!Array.isArray(update?.tokens)) return;
  useTokenStore.setState((s) => {
    const changed = update.tokens.filter((r) => !sameTokens(s.tokens.get(r.beeId), r));
    if (changed.length === 0) return s;
    const tokens = new Map(s.tokens);
    for (const r of changed) {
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
    .then(() => listen("tokens:update", (e) => applyTokensUpdate(e.payload)))
    .catch(() => {
      tokenListenerStarted = false;
    });
}
