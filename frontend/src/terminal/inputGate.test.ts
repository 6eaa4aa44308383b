import { InputGate, type GateState } from "./inputGate";

type Step = GateState | [text: string, fromUser: boolean];

const run = (steps: Step[]) => {
  const sent: string[] = [];
  const gate = new InputGate((bytes) => sent.push(String.fromCharCode(...bytes)));
  for (const step of steps) {
    if (typeof step === "string") gate.set(step);
    else
      gate.send(
        [...step[0]].map((c) => c.charCodeAt(0)),
        step[1],
      );
  }
  return sent;
};

const user = (text: string): Step => [text, true];
const answer = (text: string): Step => [text, false];

test.each<[string, Step[], string[]]>([
  ["nothing reaches a bee that does not run", [user("a"), answer("R")], []],
  ["an open gate sends everything at once", ["open", user("a"), answer("R"), user("b")], ["a", "R", "b"]],
  [
    "a spawn holds keys and answers alike, then sends them in order",
    ["queued", user("a"), answer("R"), user("b"), "open", user("c")],
    ["a", "R", "b", "c"],
  ],
  // Keys, a paste, a drop and Shift+Enter typed during a replay arrive once, in order, after it;
  // the widget's answers to the replayed queries never do.
  [
    "a replay holds what the user sends and drops the widget's answers",
    [
      "open",
      "replay",
      user("k"),
      answer("\x1b[?1;2c"),
      user("pasted"),
      user("/dropped\\ path"),
      user("\x1b[13;2u"),
      "open",
    ],
    ["k", "pasted", "/dropped\\ path", "\x1b[13;2u"],
  ],
  ["a second replay keeps what the first one held", ["replay", user("a"), "replay", user("b"), "open"], ["a", "b"]],
  ["a restart drops what was held for the process it ends", ["queued", user("a"), "closed", "queued", "open"], []],
])("%s", (_what, steps, sent) => {
  expect(run(steps)).toEqual(sent);
});
