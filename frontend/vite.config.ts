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
    // Component suites render whole views; on a loaded CI machine they can take seconds each.
    testTimeout: 30000,
  },
});
