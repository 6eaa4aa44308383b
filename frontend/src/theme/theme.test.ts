import { resetColorMixSupport, quabColor } from "./colors";
import { applyTheme, getResolvedTheme } from "./theme";
import { nextTheme, type ThemeChoice } from "./themeChoice";
import { BRAND_AMBER, DARK_COLORS, LIGHT_COLORS } from "./tokens";

const ipc = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn(), emit: vi.fn() }));
vi.mock("../core/bridge", () => ({ ...ipc, Channel: class {} }));

function mockPrefersLight(prefersLight: boolean | "absent" | "throws") {
  if (prefersLight === "absent") {
    vi.stubGlobal("matchMedia", undefined);
    return;
  }
  vi.stubGlobal("matchMedia", (query: string) => {
    if (prefersLight === "throws") throw new Error("no media queries");
    return { matches: query === "(prefers-color-scheme: light)" && prefersLight };
  });
}

beforeEach(() => {
  ipc.invoke.mockReset().mockResolvedValue(null);
  document.documentElement.removeAttribute("data-theme");
});
afterEach(() => vi.unstubAllGlobals());

test.each<[ThemeChoice, boolean | "absent" | "throws", "dark" | "light"]>([
  ["system", true, "light"],
  ["system", false, "dark"],
  ["system", "absent", "dark"],
  ["system", "throws", "dark"],
  ["dark", true, "dark"],
  ["light", false, "light"],
])("getResolvedTheme(%s) with a light preference of %s is %s", (choice, pref, resolved) => {
  mockPrefersLight(pref);
  expect(getResolvedTheme(choice)).toBe(resolved);
});

test.each<[ThemeChoice, boolean, string | null]>([
  ["light", false, "light"],
  ["dark", true, null],
  ["system", false, null],
  ["system", true, "light"],
])("applyTheme(%s) (system light: %s) leaves data-theme %s and gives the window the choice", (choice, pref, attr) => {
  mockPrefersLight(pref);
  // Start from the opposite state so the assertion sees a change.
  if (attr === null) document.documentElement.setAttribute("data-theme", "light");
  else document.documentElement.removeAttribute("data-theme");

  applyTheme(choice);

  expect(document.documentElement.getAttribute("data-theme")).toBe(attr);
  // "system" hands the window back to the desktop, so its webview follows the desktop again.
  expect(ipc.invoke).toHaveBeenCalledWith("plugin:window|set_theme", { theme: choice });
});

test("a failing window call does not disturb applying the theme", async () => {
  ipc.invoke.mockRejectedValue(new Error("not in the desktop window"));
  expect(() => applyTheme("light")).not.toThrow();
  await Promise.resolve();
  expect(document.documentElement.getAttribute("data-theme")).toBe("light");
});

// The page sends "system" itself, never the "dark" it resolves to: otherwise the window's dark
// flag stays set and the webview reports dark on a light desktop until the next start.
test('"system" after "dark" gives the window back to the desktop and shows what the webview then reports', async () => {
  let desktopShows: "dark" | "light" = "dark";
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: query === "(prefers-color-scheme: light)" && desktopShows === "light",
  }));
  // A light desktop: only the window's own dark flag makes the webview report dark.
  ipc.invoke.mockImplementation(async (cmd: string, args: { theme?: string }) => {
    if (cmd === "plugin:window|set_theme") desktopShows = args.theme === "dark" ? "dark" : "light";
    return null;
  });
  const [{ useUIStore }, { useSettingsStore }] = await Promise.all([
    import("../stores/uiStore"),
    import("../stores/settingsStore"),
  ]);
  useSettingsStore.getState().setTheme("dark");
  useSettingsStore.getState().setTheme("system");
  expect(ipc.invoke).toHaveBeenCalledWith("plugin:window|set_theme", { theme: "system" });
  await vi.waitFor(() => expect(document.documentElement.getAttribute("data-theme")).toBe("light"));
  expect(useUIStore.getState().resolvedTheme).toBe("light");
});

test("the toggle order runs dark → light → system → dark", () => {
  expect(["system", "dark", "light"].map((t) => nextTheme(t as ThemeChoice))).toEqual(["dark", "light", "system"]);
});

describe("theme.css", async () => {
  // Read from disk: the test run does not process stylesheets.
  const fs: { readFileSync(path: string, encoding: string): string } = await import(
    /* @vite-ignore */ "node:fs" as string
  );
  const cwd = (globalThis as unknown as { process: { cwd(): string } }).process.cwd();
  const css = fs.readFileSync(`${cwd}/src/theme/theme.css`, "utf8");
  const block = (selector: string) => {
    const start = css.indexOf(`${selector} {`);
    return css.slice(start, css.indexOf("}", start));
  };
  const declared = (text: string) =>
    Object.fromEntries([...text.matchAll(/--([\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2]]));

  test("declares the dark tokens on the root and the light ones under data-theme light", () => {
    const dark = declared(block(":root"));
    const light = declared(block(':root[data-theme="light"]'));
    for (const [name, value] of Object.entries(DARK_COLORS)) expect([name, dark[name]]).toEqual([name, value]);
    expect(light).toEqual(LIGHT_COLORS);
    expect(light["quab-bg"]).toBe("#fefcf8");
    expect(dark["quab-bg"]).toBe("#0c0a06");
  });

  test("declares the brand scale", () => {
    const dark = declared(block(":root"));
    for (const [step, value] of Object.entries(BRAND_AMBER)) {
      expect(dark[`quab-amber-${step}`]).toBe(value);
    }
  });
});

test.each([
  [true, 10, "color-mix(in oklab, var(--quab-accent) 10%, transparent)"],
  [false, 10, "var(--quab-accent)"],
  [true, undefined, "var(--quab-accent)"],
] as const)("quabColor with colour mixing %s at step %s is %s", (mixing, step, expected) => {
  vi.stubGlobal("CSS", { supports: () => mixing });
  resetColorMixSupport();
  expect(quabColor("quab-accent", step)).toBe(expected);
});
