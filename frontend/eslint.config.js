// Lint rules of the front end: the recommended JavaScript and TypeScript rules, React's rules of
// hooks (hooks called unconditionally, effect dependencies complete) and no import circle between
// the page's modules. Run by `npm run lint`, which scripts/test runs.
import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const PAGE_SOURCE_EXTENSIONS = [".ts", ".tsx", ".js"];

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks, "import-x": importX },
    settings: {
      // The cycle rule follows only imports it can resolve to files of these kinds.
      "import-x/extensions": PAGE_SOURCE_EXTENSIONS,
      "import-x/resolver-next": [createNodeResolver({ extensions: PAGE_SOURCE_EXTENSIONS })],
    },
    rules: {
      // A module whose imports lead back to it; type-only imports count too, since a circle of
      // types is still two modules that cannot be understood apart.
      "import-x/no-cycle": ["error", { includeTypes: true }],
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // A leading underscore marks a parameter that a signature requires but the body does not use.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["**/*.test.{ts,tsx}", "src/testing/**"],
    languageOptions: { globals: { ...globals.browser, ...globals.node, ...globals.vitest } },
  },
);
