import type { QuabConfig } from "../types/quab";
import { serializeQuabYaml, yamlText } from "./quabYaml";

test.each([
  ["plain text", "npm run dev", '"npm run dev"'],
  ["colon and blank", "web: server", '"web: server"'],
  ["double quotes", 'say "hi"', '"say \\"hi\\""'],
  ["backslashes", "C:\\work\\x", '"C:\\\\work\\\\x"'],
  ["tab, line feed, carriage return", "a\tb\nc\rd", '"a\\tb\\nc\\rd"'],
  ["other C0 controls", "\x00\x1b[0m", '"\\x00\\x1B[0m"'],
  ["DEL and C1 controls", "a\x7fb\x85c\x9f", '"a\\x7Fb\\x85c\\x9F"'],
  ["emoji and accents stay as they are", "🐝 café", '"🐝 café"'],
  ["the empty text", "", '""'],
  ["YAML words stay texts", "true", '"true"'],
])("a text value with %s", (_what, text, yaml) => {
  expect(yamlText(text)).toBe(yaml);
});

test("a config with no bees writes the name, an empty line and bees: only", () => {
  expect(serializeQuabYaml({ name: "Shop", bees: {} })).toBe('name: "Shop"\n\nbees:\n');
  expect(serializeQuabYaml({ name: "Shop", icon: "", bees: {} })).toBe('name: "Shop"\n\nbees:\n');
});

test("every field a bee holds is written, in the file's order", () => {
  const config: QuabConfig = {
    name: "Shop",
    icon: "assets/logo.png",
    bees: {
      'web: "server"': {
        command: 'npm run dev -- --host "0.0.0.0"',
        auto_start: true,
        auto_restart: false,
        type: "agent",
        working_dir: "/srv/web",
        restart_when_changed: ["package.json", "src/*.ts"],
        env: { PORT: "3000", "MY VAR": "a\tb" },
        group: "front",
      },
      minimal: { command: "make" },
    },
  };
  expect(serializeQuabYaml(config)).toBe(
    [
      'name: "Shop"',
      'icon: "assets/logo.png"',
      "",
      "bees:",
      '  "web: \\"server\\"":',
      '    command: "npm run dev -- --host \\"0.0.0.0\\""',
      "    auto_start: true",
      "    auto_restart: false",
      '    type: "agent"',
      '    working_dir: "/srv/web"',
      "    restart_when_changed:",
      '      - "package.json"',
      '      - "src/*.ts"',
      "    env:",
      '      "PORT": "3000"',
      '      "MY VAR": "a\\tb"',
      '    group: "front"',
      "",
      '  "minimal":',
      '    command: "make"',
      "    auto_start: false",
      "    auto_restart: false",
      "",
      "",
    ].join("\n"),
  );
});

test("empty and null optional fields and the type command are left out", () => {
  const text = serializeQuabYaml({
    name: "P",
    icon: null,
    bees: {
      b: {
        command: "x",
        type: "command",
        working_dir: "",
        group: null,
        env: {},
        restart_when_changed: [],
      },
    },
  });
  expect(text).toBe('name: "P"\n\nbees:\n  "b":\n    command: "x"\n    auto_start: false\n    auto_restart: false\n\n');
});

test("an empty type is kept, since the core reads it as a type of its own", () => {
  expect(serializeQuabYaml({ name: "P", bees: { b: { command: "x", type: "" } } })).toContain('    type: ""\n');
});
