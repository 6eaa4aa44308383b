// With the real xterm.js widget: xterm.js answers OSC 10/11 queries by itself, so without care the
// program would get two answers for one query, the widget's and the page's.

import { fakeIpc, FakeChannel, settle } from "../testing/fakeIpc";
import { openTerminal, parsed } from "../testing/xtermInJsdom";
import { leaveColorQueriesToPage } from "./colorQuery";
import { connectBee } from "./ptyBridge";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

/** One output chunk as a channel delivers it. */
const chunk = (text: string) => new TextEncoder().encode(text);
const decode = (data: unknown) => new TextDecoder().decode(Uint8Array.from(data as number[]));

test.each([
  ["a background query ended by BEL", "\x1b]11;?\x07", ["\x1b]11;rgb:0c0c/0a0a/0606\x1b\\"]],
  ["a foreground query ended by ST", "\x1b]10;?\x1b\\", ["\x1b]10;rgb:f8f8/f4f4/eded\x1b\\"]],
  [
    "both queries in one chunk",
    "\x1b]10;?\x07\x1b]11;?\x07",
    ["\x1b]10;rgb:f8f8/f4f4/eded\x1b\\", "\x1b]11;rgb:0c0c/0a0a/0606\x1b\\"],
  ],
])("%s gets exactly one answer per query from a connected widget", async (_what, output, answers) => {
  fakeIpc.reset();
  let channel!: FakeChannel;
  fakeIpc.answers.set("get_bee_status", () => ({ status: "stopped" }));
  fakeIpc.answers.set("spawn_bee", (a) => void (channel = a!.channel as FakeChannel));
  fakeIpc.answers.set("write_pty", () => null);
  fakeIpc.answers.set("resize_pty", () => null);
  const terminal = openTerminal();
  leaveColorQueriesToPage(terminal);
  const { close: disconnect } = connectBee("p/web", terminal, () => ({
    name: "web",
    config: { command: "vim" },
    isEphemeral: false,
    autoSpawn: true,
    theme: "dark",
    onStatusChange: () => {},
    onSpawnError: () => {},
  }));
  await settle();

  channel.onmessage(chunk(output));
  await parsed(terminal, "");
  await settle();
  const replies = fakeIpc.calls.filter((c) => c.cmd === "write_pty").map((c) => decode(c.args!.data));
  expect(replies).toEqual(answers);
  disconnect();
  terminal.dispose();
});

test("the widget still answers the forms the page leaves to it", async () => {
  const terminal = openTerminal();
  leaveColorQueriesToPage(terminal);
  const data: string[] = [];
  terminal.onData((d) => data.push(d));
  await parsed(terminal, "\x1b]11;?\x07\x1b]10;?;?\x07");
  await new Promise((resolve) => setTimeout(resolve, 20));
  // Only the two answers to the combined query: the plain one is the page's.
  expect(data.map((d) => d.slice(0, 5))).toEqual(["\x1b]10;", "\x1b]11;"]);
  terminal.dispose();
});
