import { configuredBeeId, configuredBeeIds, projectFolderOf, projectIdOf, sanitizeId, terminalBeeId } from "./ids";

test.each([
  ["letters, digits and - / _ : are kept", "Ab9-/_:", "Ab9-/_:"],
  ["blanks, dots and backslashes become _", "C:\\work\\my shop.v2", "C:_work_my_shop_v2"],
  ["non-ASCII letters and emoji are one _ each", "café🐝", "caf__"],
  ["the empty text stays empty", "", ""],
  ["case is kept", "WebServer", "WebServer"],
])("sanitizeId: %s", (_what, input, expected) => {
  expect(sanitizeId(input)).toBe(expected);
});

test.each([
  ["/home/ana/shop/quab.yml", "/home/ana/shop"],
  ["C:\\work\\shop\\quab.yml", "C:\\work\\shop\\quab.yml"],
  ["quab.yml", "quab.yml"],
  ["/quab.yml", "."],
  ["/p/other.yml", "/p/other.yml"],
])("the folder of %s is %s", (configPath, folder) => {
  expect(projectFolderOf(configPath)).toBe(folder);
});

test("bee and terminal ids are built from the project id", () => {
  const project = projectIdOf("/home/ana/my shop");
  expect(project).toBe("/home/ana/my_shop");
  expect(configuredBeeId(project, "web: server")).toBe("/home/ana/my_shop/web:_server");
  expect(terminalBeeId(project, 3)).toBe("/home/ana/my_shop/terminal-3");
});

test("names that sanitise alike get distinct ids, and a suffix never takes a later name's id", () => {
  expect(configuredBeeIds("p", ["web server", "web_server", "web.server", "api"])).toEqual([
    "p/web_server",
    "p/web_server-2",
    "p/web_server-3",
    "p/api",
  ]);
  // "a_b-2" is a name of its own: the clash of "a b" with "a_b" must skip past it.
  expect(configuredBeeIds("p", ["a b", "a_b", "a_b-2"])).toEqual(["p/a_b", "p/a_b-3", "p/a_b-2"]);
});
