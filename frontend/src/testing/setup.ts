// Runs before every test file: gives jsdom the media queries the xterm.js widget watches, bounds
// the Testing Library's waits against a hang only, and puts every store back to its initial state
// before each test, so no test sees what another left.

import { configure } from "@testing-library/react";
import { HANG_LIMIT_MS } from "./eventually";
import { allowXtermInJsdom } from "./xtermInJsdom";

allowXtermInJsdom();
// The Testing Library's own waits (findBy…) end at their condition too.
configure({ asyncUtilTimeout: HANG_LIMIT_MS });

interface ResettableStore {
  getState(): unknown;
  getInitialState(): unknown;
  setState(state: never, replace: true): void;
}

// Imported when a test runs, not when this file does: a module imported here would be cached
// before the test file's own `vi.mock` calls, and the stores would reach the real bridge.
async function stores(): Promise<ResettableStore[]> {
  const [ui, bees, projects, settings, metrics, tokens, menu, starts, i18n] = await Promise.all([
    import("../stores/uiStore"),
    import("../stores/beeStore"),
    import("../stores/projectStore"),
    import("../stores/settingsStore"),
    import("../stores/metricsStore"),
    import("../stores/tokenStore"),
    import("../components/contextMenuState"),
    import("../terminal/startRequests"),
    import("../i18n"),
  ]);
  return [
    ui.useUIStore,
    bees.useBeeStore,
    projects.useProjectStore,
    settings.useSettingsStore,
    metrics.useMetricsStore,
    tokens.useTokenStore,
    menu.useContextMenuStore,
    starts.useStartRequests,
    i18n.useI18n,
  ] as unknown as ResettableStore[];
}

beforeEach(async () => {
  const all = await stores();
  // A store change wakes the settings store's debounced write. Resetting under fake timers that
  // also clear real ones drops the write the last test left due and the one the reset would
  // start, so neither lands among the next test's calls half a second in.
  vi.useFakeTimers({ shouldClearNativeTimers: true });
  try {
    for (const store of all) {
      if (store.getState() !== store.getInitialState()) store.setState(store.getInitialState() as never, true);
    }
  } finally {
    vi.useRealTimers();
  }
});
