// With the real xterm.js widget: it answers device queries (CSI c, CSI 6n) when it parses them,
// which happens later than the write. A replay is history whose queries were answered long ago;
// the first output of a new bee is live, even when it is parsed before the spawn's reply comes.

import { fakeIpc, FakeChannel, settle } from "../testing/fakeIpc";
import { openTerminal, parsed } from "../testing/xtermInJsdom";
import { connectBee } from "./ptyBridge";
import { eventually } from "../testing/eventually";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const bytes = (text: string) => Array.from(new TextEncoder().encode(text));
/** One output chunk as a channel delivers it. */
const chunk = (text: string) => new TextEncoder().encode(text);
const decode = (data: unknown) => new TextDecoder().decode(Uint8Array.from(data as number[]));
const sentToBee = () => fakeIpc.calls.filter((c) => c.cmd === "write_pty").map((c) => decode(c.args!.data));

const QUERIES = "\x1b[c\x1b[6n";
const DEVICE_ATTRIBUTES = "\x1b[?1;2c";

function connect(terminal: ReturnType<typeof openTerminal>) {
  return connectBee("p/alpha", terminal, () => ({
    name: "alpha",
    config: { command: "cat" },
    isEphemeral: false,
    autoSpawn: true,
    theme: "dark",
    onStatusChange: () => {},
    onSpawnError: () => {},
  }));
}

beforeEach(() => {
  fakeIpc.reset();
  for (const cmd of ["write_pty", "resize_pty"]) fakeIpc.answers.set(cmd, () => null);
});

test("the queries in a replay are not answered; those of later output are", async () => {
  let channel!: FakeChannel;
  fakeIpc.answers.set("get_bee_status", () => ({ status: "running" }));
  fakeIpc.answers.set("attach_channel", (a) => {
    channel = a!.channel as FakeChannel;
    return bytes(`A-ready${QUERIES}`);
  });
  const terminal = openTerminal();
  const { close: disconnect } = connect(terminal);
  await settle();
  await parsed(terminal);
  expect(sentToBee()).toEqual([]);

  channel.onmessage(chunk("\x1b[c"));
  await parsed(terminal);
  expect(sentToBee()).toEqual([DEVICE_ATTRIBUTES]);
  disconnect();
  terminal.dispose();
});

test("a query in a new bee's first output, parsed before the spawn's reply, is answered", async () => {
  const terminal = openTerminal();
  fakeIpc.answers.set("get_bee_status", () => ({ status: "stopped" }));
  fakeIpc.answers.set("spawn_bee", async (a) => {
    (a!.channel as FakeChannel).onmessage(chunk("\x1b[c"));
    await parsed(terminal);
    return null;
  });
  const { close: disconnect } = connect(terminal);
  await eventually(() => expect(sentToBee()).toEqual([DEVICE_ATTRIBUTES]));
  disconnect();
  terminal.dispose();
});
