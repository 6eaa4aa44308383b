import { fakeIpc, settle } from "../testing/fakeIpc";
import { connectBee, type BridgeTerminal } from "./ptyBridge";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const QUEUE_FULL = "PTY error: input queue full";

function runningBee() {
  const written: string[] = [];
  let typeKeys: (text: string) => void = () => {};
  const terminal: BridgeTerminal = {
    cols: 80,
    rows: 24,
    write: (data) => written.push(typeof data === "string" ? data : new TextDecoder().decode(data)),
    clear: () => {},
    reset: () => {},
    onData: (handler) => {
      typeKeys = handler;
      return { dispose: () => {} };
    },
    onBinary: () => ({ dispose: () => {} }),
  };
  fakeIpc.answers.set("get_bee_status", () => ({ status: "running" }));
  fakeIpc.answers.set("attach_channel", () => []);
  fakeIpc.answers.set("resize_pty", () => null);
  const { close: disconnect } = connectBee("p/deaf", terminal, () => ({
    name: "deaf",
    config: { command: "sleep 600" },
    isEphemeral: false,
    autoSpawn: false,
    theme: "dark",
    onStatusChange: () => {},
    onSpawnError: () => {},
  }));
  return { written, type: (text: string) => typeKeys(text), disconnect };
}

afterEach(() => fakeIpc.reset());

test("refused input shows one line in the pane per run of refusals; a gone bee shows none", async () => {
  let answer: () => unknown = () => {
    throw QUEUE_FULL;
  };
  fakeIpc.answers.set("write_pty", () => answer());
  const bee = runningBee();
  await settle();
  bee.type("a");
  bee.type("b");
  await settle();
  expect(bee.written).toEqual([`\r\n\x1b[31m${QUEUE_FULL}\x1b[0m\r\n`]);

  answer = () => null;
  bee.type("c");
  await settle();
  answer = () => {
    throw QUEUE_FULL;
  };
  bee.type("d");
  await settle();
  expect(bee.written).toHaveLength(2);

  answer = () => null;
  bee.type("e");
  await settle();
  answer = () => {
    throw "Process not found: p/deaf";
  };
  bee.type("f");
  await settle();
  expect(bee.written).toHaveLength(2);
  bee.disconnect();
});
