import type { TerminalViewProps } from "../terminal/TerminalView";
import { sameViewProps } from "./sameViewProps";

const onStatusChange = () => {};
const base: TerminalViewProps = {
  beeId: "p/a",
  name: "a",
  config: { command: "npm run dev", working_dir: "/p", auto_start: true, env: { A: "1" } },
  isVisible: false,
  onStatusChange,
};

test.each<[string, Partial<TerminalViewProps>, boolean]>([
  ["a configuration rebuilt with the same values", { config: { ...base.config!, env: { A: "1" } } }, true],
  ["a changed command", { config: { ...base.config!, command: "npm start" } }, false],
  ["a changed environment value", { config: { ...base.config!, env: { A: "2" } } }, false],
  ["no configuration any more", { config: null }, false],
  ["becoming visible", { isVisible: true }, false],
  ["a new name", { name: "b" }, false],
  ["another status handler", { onStatusChange: () => {} }, false],
])("%s: skips the render = %s", (_, change, same) => {
  expect(sameViewProps(base, { ...base, ...change })).toBe(same);
});
