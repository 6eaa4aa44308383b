// Which of the page's saves failed, and with what text of the core's. The settings document and
// each project file are one target each; the last save issued for a target decides its state, so
// an older write that fails after a newer one succeeded changes nothing. The change itself stays
// in its store either way, and the next change writes it again.

import { create } from "zustand";
import { errorText } from "../core/errorText";

/** The target of the settings document; a project file's target is its project's id. */
export const SETTINGS_TARGET = "settings";

export interface SaveFailure {
  error: string;
  /** The notice was closed; the change still shows as unsaved until a save succeeds. */
  dismissed: boolean;
}

interface SaveStatusState {
  failures: Map<string, SaveFailure>;
  dismiss: (target: string) => void;
}

export const useSaveStatusStore = create<SaveStatusState>()((set) => ({
  failures: new Map(),
  dismiss: (target) =>
    set((s) => {
      const failure = s.failures.get(target);
      if (!failure || failure.dismissed) return s;
      return { failures: new Map(s.failures).set(target, { ...failure, dismissed: true }) };
    }),
}));

const latest = new Map<string, number>();
let issued = 0;

function settle(target: string, error: string | null): void {
  useSaveStatusStore.setState((s) => {
    const failure = s.failures.get(target);
    if (error === null) {
      if (!failure) return s;
      const failures = new Map(s.failures);
      failures.delete(target);
      return { failures };
    }
    // The same failure again keeps its notice closed; a new text is shown again.
    if (failure?.error === error) return s;
    return { failures: new Map(s.failures).set(target, { error, dismissed: false }) };
  });
}

/** Follows one save of `target`; resolves whether it was written, never rejects. */
export async function trackSave(target: string, pending: Promise<unknown>): Promise<boolean> {
  const mine = ++issued;
  latest.set(target, mine);
  let error: string | null = null;
  try {
    await pending;
  } catch (e) {
    error = errorText(e);
  }
  if (latest.get(target) === mine) settle(target, error);
  return error === null;
}
