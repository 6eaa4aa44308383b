import { lookup } from "../i18n";
import type { TokenDisplayMode } from "../stores/settingsSchema";
import type { TokenEntry } from "../core";
import { cacheHitRate, showsTokenFigure, tokenFigureText } from "./tokenFigures";

const t = (key: string, params?: Record<string, string | number>) => lookup("en", key, params);

const entry = (extra: Partial<TokenEntry>): TokenEntry => ({
  inputTokens: 0,
  outputTokens: 0,
  cacheReadTokens: 0,
  cacheCreationTokens: 0,
  totalCostUsd: 0,
  ...extra,
});

const SAMPLE = entry({ inputTokens: 900, cacheReadTokens: 50_000, outputTokens: 1200, totalCostUsd: 0.004 });
// The record the core sends for a Codex bee whose log says 16,009 input tokens, 13,312 of them
// cached: the fresh input apart, so the page's sum gives back the log's input count.
const CODEX = entry({ inputTokens: 2697, cacheReadTokens: 13_312, outputTokens: 420 });
// A Gemini bee whose telemetry says 1,200 input tokens, 900 of them cached.
const GEMINI = entry({ inputTokens: 300, cacheReadTokens: 900, outputTokens: 80 });

test.each<[string, TokenEntry, TokenDisplayMode, string]>([
  ["counts with cost", SAMPLE, "always", "In 50.9K Out 1.2K · $0.0040"],
  ["cost alone", SAMPLE, "cost", "$0.0040"],
  ["cost mode without a cost", { ...SAMPLE, totalCostUsd: 0 }, "cost", "In 50.9K Out 1.2K"],
  [
    "cache creation counts as input",
    entry({ inputTokens: 10, cacheCreationTokens: 5, outputTokens: 3 }),
    "always",
    "In 15 Out 3",
  ],
  ["Codex input with cached tokens, counted once", CODEX, "always", "In 16.0K Out 420"],
  ["Gemini input with cached tokens, counted once", GEMINI, "always", "In 1.2K Out 80"],
])("token figure: %s", (_, e, mode, text) => {
  expect(tokenFigureText(e, mode, t)).toBe(text);
});

test.each<[string, TokenEntry | undefined, boolean, boolean, TokenDisplayMode, boolean]>([
  ["running with counts", SAMPLE, true, true, "always", true],
  ["only output counted", entry({ outputTokens: 1 }), true, true, "cost", true],
  ["input and output both 0", entry({ cacheReadTokens: 500, totalCostUsd: 1 }), true, true, "always", false],
  ["no record", undefined, true, true, "always", false],
  ["not running", SAMPLE, false, true, "always", false],
  ["tracking off", SAMPLE, true, false, "always", false],
  ["display never", SAMPLE, true, true, "never", false],
])("token figure shown: %s", (_, e, running, tracking, mode, shown) => {
  expect(showsTokenFigure(e, running, tracking, mode)).toBe(shown);
});

test.each<[TokenEntry, number | null]>([
  [entry({ inputTokens: 300, cacheReadTokens: 100 }), 25],
  [entry({ inputTokens: 1, cacheReadTokens: 1, cacheCreationTokens: 1 }), 33],
  [entry({ inputTokens: 1, cacheReadTokens: 2 }), 67],
  [entry({ outputTokens: 50 }), null],
  [CODEX, 83],
  [GEMINI, 75],
])("cache hit rate of %j is %j", (e, rate) => {
  expect(cacheHitRate(e)).toBe(rate);
});
