import { dictionaries, LOCALES } from ".";
import { en } from "./locales/en";

const placeholders = (text: string) => (text.match(/\{[a-z]+\}/gi) ?? []).sort();

// The groups and their sizes, in dictionary order, as the screens use them.
const GROUP_SIZES: [string, number][] = [
  ["app", 2],
  ["sidebar", 10],
  ["status", 3],
  ["menu", 17],
  ["project", 32],
  ["command", 10],
  ["addCommand", 19],
  ["addAgent", 5],
  ["setup", 27],
  ["settings", 8],
  ["appearance", 27],
  ["confirm", 14],
  ["palette", 16],
  ["terminal", 6],
  ["empty", 3],
  ["dialog", 3],
  ["sidebarSettings", 32],
  ["notifications", 20],
  ["hotkeys", 16],
  ["agents", 30],
  ["statusBar", 2],
  ["tokenModal", 10],
  ["integrations", 15],
  ["changes", 23],
  ["branch", 5],
  ["workspace", 17],
  ["notice", 8],
];

test("the English dictionary holds 380 keys in 27 contiguous groups of the expected sizes", () => {
  const keys = Object.keys(en);
  expect(keys).toHaveLength(380);
  const runs: [string, number][] = [];
  for (const key of keys) {
    const group = key.split(".")[0];
    const last = runs[runs.length - 1];
    if (last && last[0] === group) last[1] += 1;
    else runs.push([group, 1]);
  }
  expect(runs).toEqual(GROUP_SIZES);
});

test.each(LOCALES.filter((l) => l !== "en"))(
  "%s has exactly the English keys, in order, each with the same placeholders and a text",
  (locale) => {
    const dict = dictionaries[locale];
    expect(Object.keys(dict)).toEqual(Object.keys(en));
    for (const [key, english] of Object.entries(en)) {
      const text = (dict as Record<string, string>)[key];
      expect({ key, placeholders: placeholders(text) }).toEqual({
        key,
        placeholders: placeholders(english),
      });
      expect(text.trim()).not.toBe("");
    }
  },
);

test("placeholders in use are only the known names", () => {
  const known = new Set(
    ["name", "mod", "type", "count", "total", "n", "input", "output", "cost", "code", "project", "workspace"].map(
      (n) => `{${n}}`,
    ),
  );
  for (const dict of Object.values(dictionaries)) {
    for (const text of Object.values(dict)) {
      for (const p of placeholders(text)) expect(known).toContain(p);
    }
  }
});
