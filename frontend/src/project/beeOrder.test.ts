import { beeNamesInOrder } from "./beeOrder";
import { serializeQuabYaml } from "./quabYaml";

// As the core sends a file listing zeta, 2, alpha, 10: the parsed object moves 2 and 10 first.
const reply = JSON.parse(
  '{"name":"Shop","bees":{"zeta":{"command":"z"},"2":{"command":"two"},"alpha":{"command":"a"},' +
    '"10":{"command":"ten"}},"bee_order":["zeta","2","alpha","10"]}',
);

test("the file's order survives names that look like numbers, into the rewritten file", () => {
  expect(Object.keys(reply.bees)).toEqual(["2", "10", "zeta", "alpha"]);
  expect(beeNamesInOrder(reply)).toEqual(["zeta", "2", "alpha", "10"]);
  const written = serializeQuabYaml(reply);
  const order = [...written.matchAll(/^ {2}"([^"]*)":$/gm)].map((m) => m[1]);
  expect(order).toEqual(["zeta", "2", "alpha", "10"]);
});

const bees = (...names: string[]) => Object.fromEntries(names.map((name) => [name, { command: name }]));

test.each([
  ["a bee added since goes last", bees("zeta", "alpha", "new"), ["zeta", "alpha"], ["zeta", "alpha", "new"]],
  ["a removed bee is left out", bees("alpha"), ["zeta", "alpha"], ["alpha"]],
  ["a repeated name counts once", bees("zeta", "alpha"), ["alpha", "alpha", "zeta"], ["alpha", "zeta"]],
  ["no order: the object's", bees("b", "a"), undefined, ["b", "a"]],
])("%s", (_what, configured, order, names) => {
  expect(beeNamesInOrder({ bees: configured, bee_order: order })).toEqual(names);
});
