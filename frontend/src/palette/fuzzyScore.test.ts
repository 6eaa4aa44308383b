import { DESCRIPTION_WEIGHT, fuzzyScore, rankEntries } from "./fuzzyScore";

test.each([
  ["nt", "New Terminal", 17.6],
  ["the", "Toggle Theme", 17.3],
  ["vs", "VS Code", 14.9],
  ["ter", "Toggle Theme", 0],
  ["", "anything", 0],
  ["x", "", 0],
  // Word starts: after "-" and ":", a camel-case hump, a digit after a letter.
  ["b", "a-b", 1 + 5 + 2.8],
  ["b", "a:b", 1 + 5 + 2.8],
  ["t", "newTab", 1 + 5 + 2.7],
  ["2", "ab2", 1 + 5 + 2.8],
  // After a capital, a capital is no word start (an acronym's inside).
  ["s", "VS", 1 + 2.9],
  // A run of three: the second and third characters add 2 and 4.
  ["abc", "abc", 9 + (1 + 2 + 2.9) + (1 + 4 + 2.8)],
  // Far positions earn no position bonus at all.
  ["z", `${"a".repeat(40)}z`, 1],
])("fuzzyScore(%j, %j) is %d", (query, candidate, expected) => {
  expect(fuzzyScore(query, candidate)).toBeCloseTo(expected, 6);
});

test("each query character takes its first occurrence after the previous match, no other alignment", () => {
  // The first "t" of "Toggle" is taken, though "Theme" would have scored the word start for "th".
  expect(fuzzyScore("th", "Toggle Theme")).toBeCloseTo(9 + 1 + 2.2, 6);
  expect(fuzzyScore("tt", "t")).toBe(0);
  expect(fuzzyScore("NEW", "new terminal")).toBeGreaterThan(0);
});

const entry = (label: string, description?: string) => ({ label, description });

test("an empty query keeps every entry in list order", () => {
  const entries = [entry("b"), entry("a"), entry("c")];
  expect(rankEntries(entries, "")).toEqual(entries);
});

test("a description match counts with its weight and loses to the same match in a label", () => {
  const web = entry("Focus: web", "vite --port 3000");
  const vite = entry("vite");
  const ranked = rankEntries([web, entry("Toggle Theme"), vite], "vite");
  expect(ranked).toEqual([vite, web]);
  expect(DESCRIPTION_WEIGHT * fuzzyScore("vite", web.description!)).toBeLessThan(fuzzyScore("vite", "vite"));
});

test("entries with equal scores keep their list order; non-matching ones are dropped", () => {
  const entries = [entry("Stop: api"), entry("Focus: x"), entry("Stop: web"), entry("Stop: api")];
  expect(rankEntries(entries, "stop").map((e) => e.label)).toEqual(["Stop: api", "Stop: web", "Stop: api"]);
});
