// Display forms of sizes, shares, token counts and costs, shared by the sidebar, the status bar
// and the token dialog. Rounding is half up on the decimal value, not on its binary neighbour.

const KB = 1024;
const MB = 1024 * 1024;
const GB = 1024 * 1024 * 1024;

/** Half-up rounding to `digits` decimals, as fixed-point text. */
function fixed(value: number, digits: number): string {
  // Shifting through the exponent works on the shortest decimal form of the number, so 1.05
  // rounds to 1.1 where 1.05 * 10 in binary gives 10.499...; numbers already written with an
  // exponent are far from any tie and shift arithmetically.
  const text = String(value);
  const shifted = text.includes("e") ? Math.round(value * 10 ** digits) : Math.round(Number(`${text}e${digits}`));
  return (shifted / 10 ** digits).toFixed(digits);
}

export function formatBytes(bytes: number): string {
  if (bytes < MB) return `${fixed(bytes / KB, 0)}KB`;
  if (bytes < GB) return `${fixed(bytes / MB, 0)}MB`;
  return `${fixed(bytes / GB, 1)}GB`;
}

export function formatPercent(percent: number): string {
  return `${percent < 10 ? fixed(percent, 1) : fixed(percent, 0)}%`;
}

export function formatTokens(n: number): string {
  if (n < 1000) return String(n);
  if (n < 1_000_000) return `${fixed(n / 1000, 1)}K`;
  return `${fixed(n / 1_000_000, 1)}M`;
}

export function formatCost(cost: number): string {
  if (cost === 0) return "";
  return cost < 0.01 ? `$${fixed(cost, 4)}` : `$${fixed(cost, 2)}`;
}
