// Every wait in these tests ends at the condition it waits for; this bound is reached only by a hang,
// so a loaded two-core machine makes a run slow, never red. MARPLUNE_E2E_HANG_LIMIT_MS lowers it
// while debugging a hang by hand.
export const HANG_LIMIT_MS = Number(process.env.MARPLUNE_E2E_HANG_LIMIT_MS ?? 300_000);
