import { resolveBeeName, uniqueBeeName } from "./addCommandRules";
import { buildSetupConfig, type Proposal } from "./setupProject";

test.each([
  ["a free name stays", "Vite", ["Vite 2"], "Vite"],
  ["a taken name gets the first free number from 2", "Vite", ["Vite", "Vite 2"], "Vite 3"],
  ["a gap is filled", "Vite", ["Vite", "Vite 3"], "Vite 2"],
  // Names that are also properties of every object must not count as taken.
  ["an object property name is free", "constructor", ["Vite"], "constructor"],
  ["and is numbered like any other when taken", "toString", ["toString"], "toString 2"],
])("uniqueBeeName: %s", (_name, name, existing, expected) => {
  const bees = Object.fromEntries(existing.map((key) => [key, { command: "x" }]));
  expect(uniqueBeeName(name, bees)).toBe(expected);
});

test.each([
  ["an unnamed agent is named after its program", "agent", " ", " claude --model sonnet", "Claude"],
  ["an agent's own name wins", "agent", " Reviewer ", "claude", "Reviewer"],
  ["an unnamed command is not added", "command", "", "npm run dev", ""],
  ["nothing is added without a command", "agent", "Claude", "   ", ""],
  ["a program given by path keeps its path", "agent", "", "./bin/agent run", "./bin/agent"],
] as const)("resolveBeeName: %s", (_name, type, name, command, expected) => {
  expect(resolveBeeName(type, name, command)).toBe(expected);
});

test("a proposal named like an object's own property is an entry like any other", () => {
  const proposal = (key: number, name: string): Proposal => ({
    key,
    name,
    command: "run",
    type: "command",
    autoStart: false,
  });
  const config = buildSetupConfig("App", null, [proposal(0, "__proto__"), proposal(1, "constructor")]);
  expect(Object.keys(config.bees)).toEqual(["__proto__", "constructor"]);
  expect(Object.getPrototypeOf(config.bees)).toBe(Object.prototype);
  expect(config).not.toHaveProperty("icon");
});
