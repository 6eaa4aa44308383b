import { defineConfig } from "vitest/config";

export default defineConfig({
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    target: "es2022",
    // The core embeds every built file; a stable, small set of files keeps that table short.
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["src/testing/setup.ts"],
    // Only a hang reaches this: each wait in a test ends at its condition or at the hang bound of
    // src/testing/eventually.ts, and a test may wait more than once.
    testTimeout: 120_000,
  },
});
