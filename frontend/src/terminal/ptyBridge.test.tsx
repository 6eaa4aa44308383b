import { act, render } from "@testing-library/react";
import { StrictMode } from "react";
import { FakeChannel, fakeIpc, settle } from "../testing/fakeIpc";
import type { BeeConfig } from "../types/quab";
import { FakeTerminal, outputChunk as chunk, textBytes as bytes, writtenText as decode } from "../testing/fakeTerminal";
import { connectBee, type BridgeInputs, type BridgeTerminal } from "./ptyBridge";
import { restartBee } from "../bees/restartBee";
import { usePtyBridge } from "./usePtyBridge";
import { eventually } from "../testing/eventually";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const webConfig: BeeConfig = { command: "npm run dev", auto_restart: true };

function inputs(over: Partial<BridgeInputs> = {}): BridgeInputs {
  return {
    name: "web",
    config: webConfig,
    isEphemeral: false,
    autoSpawn: true,
    theme: "dark",
    onStatusChange: vi.fn(),
    onSpawnError: vi.fn(),
    ...over,
  };
}

let channels: FakeChannel[] = [];

function answerCore(status: string) {
  fakeIpc.answers.set("get_bee_status", () => ({ beeId: "p/web", status }));
  fakeIpc.answers.set("attach_channel", (a) => {
    channels.push(a!.channel as FakeChannel);
    return bytes("replayed;");
  });
  fakeIpc.answers.set("spawn_bee", (a) => {
    channels.push(a!.channel as FakeChannel);
    return { id: "p/web" };
  });
  for (const cmd of ["kill_bee", "write_pty", "resize_pty", ...flowCommands]) fakeIpc.answers.set(cmd, () => null);
}

const flowCommands = ["acknowledge_channel", "close_channel"];
const commandsOf = (...names: string[]) => fakeIpc.calls.filter((c) => names.includes(c.cmd));
// The bee commands in order, without the widget's flow reports (their own tests follow).
const beeCommands = () => fakeIpc.commands().filter((c) => !flowCommands.includes(c));

// Every connection a test opens is closed after it, so no timer of one test lands in the next.
const open: (() => void)[] = [];
function connect(...args: Parameters<typeof connectBee>) {
  const { close } = connectBee(...args);
  open.push(close);
  return close;
}

beforeEach(() => {
  fakeIpc.reset();
  channels = [];
});

afterEach(() => open.splice(0).forEach((disconnect) => disconnect()));

test("a running bee is attached: the buffer is replayed, nothing is spawned, the size follows", async () => {
  answerCore("running");
  const term = new FakeTerminal();
  const current = inputs();
  connect("p/web", term, () => current);
  await settle();

  expect(beeCommands()).toEqual(["get_bee_status", "attach_channel"]);
  expect(fakeIpc.calls[0].args).toEqual({ beeId: "p/web" });
  expect(term.log).toEqual(["write:replayed;"]);
  expect(current.onStatusChange).toHaveBeenCalledWith({ beeId: "p/web", status: "running", exitCode: null });
  channels[0].onmessage(chunk("live"));
  expect(term.log).toEqual(["write:replayed;", "write:live"]);
  await eventually(() => expect(commandsOf("resize_pty")).toHaveLength(1));
  expect(commandsOf("resize_pty")[0].args).toEqual({ beeId: "p/web", cols: 120, rows: 40 });
});

test("live output that overtakes the attach reply is written after the replay", async () => {
  answerCore("running");
  let reply!: (b: number[]) => void;
  fakeIpc.answers.set("attach_channel", (a) => {
    const channel = a!.channel as FakeChannel;
    channel.onmessage(chunk("live-1;"));
    channel.onmessage(chunk("live-2;"));
    return new Promise<number[]>((resolve) => (reply = resolve));
  });
  const term = new FakeTerminal();
  connect("p/web", term, () => inputs());
  await settle();
  expect(term.log).toEqual([]);
  reply(bytes("old;"));
  await settle();
  expect(term.log).toEqual(["write:old;", "write:live-1;", "write:live-2;"]);
});

test.each([
  ["a configured bee spawns as a command", false],
  ["an ad-hoc terminal spawns as an interactive shell", true],
])("%s", async (_what, isEphemeral) => {
  answerCore("stopped");
  const term = new FakeTerminal();
  const current = inputs({ isEphemeral });
  connect("p/web", term, () => current);
  await settle();

  const spawn = commandsOf("spawn_bee")[0].args!;
  expect(spawn).toMatchObject({ beeId: "p/web", name: "web", config: webConfig, interactive: isEphemeral });
  expect(spawn.channel).toBeInstanceOf(FakeChannel);
  expect(fakeIpc.commands()).not.toContain("attach_channel");
  expect(current.onStatusChange).toHaveBeenCalledWith({ beeId: "p/web", status: "running", exitCode: null });
});

test("spawned output is written and its colour queries answered once", async () => {
  answerCore("stopped");
  const term = new FakeTerminal();
  connect("p/web", term, () => inputs({ theme: "light" }));
  await settle();
  channels[0].onmessage(chunk("\x1b]11;?\x07"));
  expect(term.log).toEqual(["write:\x1b]11;?\x07"]);
  const answers = commandsOf("write_pty").map((c) => decode(Uint8Array.from(c.args!.data as number[])));
  expect(answers).toEqual(["\x1b]11;rgb:fefe/fcfc/f8f8\x1b\\"]);
});

test("a stopped bee without autoSpawn waits; a failed status query counts as stopped", async () => {
  answerCore("stopped");
  const current = inputs({ autoSpawn: false });
  connect("p/web", new FakeTerminal(), () => current);
  await settle();
  expect(fakeIpc.commands()).toEqual(["get_bee_status"]);
  expect(current.onStatusChange).not.toHaveBeenCalled();

  fakeIpc.reset();
  answerCore("running");
  fakeIpc.answers.set("get_bee_status", () => {
    throw new Error("Bee not found: p/web");
  });
  connect("p/web", new FakeTerminal(), () => inputs());
  await settle();
  expect(beeCommands()).toEqual(["get_bee_status", "spawn_bee"]);
});

test("a failed spawn reports the core's text and leaves the status alone", async () => {
  answerCore("stopped");
  fakeIpc.answers.set("spawn_bee", () => {
    throw new Error("PTY error: Failed to spawn: No such file or directory");
  });
  const current = inputs();
  connect("p/web", new FakeTerminal(), () => current);
  await settle();
  expect(current.onSpawnError).toHaveBeenCalledWith("PTY error: Failed to spawn: No such file or directory");
  expect(current.onStatusChange).not.toHaveBeenCalled();
});

test("input typed while a spawn is under way reaches the bee once it runs; binary input as raw bytes", async () => {
  answerCore("stopped");
  let release!: () => void;
  fakeIpc.answers.set("spawn_bee", () => new Promise((resolve) => (release = () => resolve(null))));
  const term = new FakeTerminal();
  connect("p/web", term, () => inputs());
  term.typeKeys("before");
  await settle();
  term.typeKeys("early");
  expect(commandsOf("write_pty")).toEqual([]);
  release();
  await settle();
  term.typeKeys("é\r");
  term.binaryHandlers.forEach((h) => h("\x1b[M\xff\x80"));
  expect(commandsOf("write_pty").map((c) => c.args)).toEqual([
    { beeId: "p/web", data: Uint8Array.from(bytes("early")) },
    { beeId: "p/web", data: Uint8Array.of(0xc3, 0xa9, 13) },
    { beeId: "p/web", data: Uint8Array.of(27, 91, 77, 0xff, 0x80) },
  ]);
});

test("input typed while a spawn fails is dropped", async () => {
  answerCore("stopped");
  let fail!: () => void;
  fakeIpc.answers.set("spawn_bee", () => new Promise((_resolve, reject) => (fail = () => reject(new Error("no")))));
  const term = new FakeTerminal();
  connect("p/web", term, () => inputs());
  await settle();
  term.typeKeys("early");
  fail();
  await settle();
  term.typeKeys("late");
  expect(commandsOf("write_pty")).toEqual([]);
});

test("a manual restart clears the error, kills, resets the widget and spawns again", async () => {
  answerCore("running");
  const term = new FakeTerminal();
  const current = inputs();
  connect("p/web", term, () => current);
  await settle();
  fakeIpc.calls.length = 0;

  restartBee("p/web");
  await settle();

  expect(fakeIpc.emit).toHaveBeenCalledWith("bee:manual-restart:p/web");
  expect(current.onSpawnError).toHaveBeenCalledWith(null);
  expect(beeCommands().filter((c) => c !== "resize_pty")).toEqual(["kill_bee", "spawn_bee"]);
  expect(term.log.slice(-2)).toEqual(["clear", "reset"]);
  // Output of the replaced process no longer reaches the widget.
  channels[0].onmessage(chunk("old process"));
  channels[1].onmessage(chunk("new process"));
  expect(term.log.slice(-1)).toEqual(["write:new process"]);
});

// A widget that never reported its channel closed would leave the core waiting on output nobody
// parses: the old process's channel after a restart, and every channel once the view is gone.
test("each channel is paced before it is used, acknowledged as parsed, and closed once replaced or torn down", async () => {
  answerCore("running");
  const term = new FakeTerminal();
  const disconnect = connect("p/web", term, () => inputs());
  await settle();
  const flow = () => commandsOf(...flowCommands).map((c) => [c.cmd, c.args!.channel, c.args!.bytes]);
  expect(flow()).toEqual([["acknowledge_channel", channels[0], 0]]);
  expect(fakeIpc.commands().indexOf("acknowledge_channel")).toBeLessThan(fakeIpc.commands().indexOf("attach_channel"));

  channels[0].onmessage(chunk("live"));
  expect(flow().slice(1)).toEqual([["acknowledge_channel", channels[0], 4]]);

  fakeIpc.calls.length = 0;
  restartBee("p/web");
  await settle();
  expect(flow()).toEqual([
    ["close_channel", channels[0], undefined],
    ["acknowledge_channel", channels[1], 0],
  ]);
  expect(FakeChannel.open.has(channels[0])).toBe(false);

  fakeIpc.calls.length = 0;
  disconnect();
  expect(flow()).toEqual([["close_channel", channels[1], undefined]]);
});

test.each<[string, Partial<BridgeInputs>, string[]]>([
  ["a bee with auto_restart comes back", {}, ["kill_bee", "spawn_bee"]],
  ["a bee that keeps its output comes back over it", { restartSeparator: () => "--" }, ["spawn_bee"]],
  ["a bee without auto_restart stays down", { config: { command: "x", auto_restart: false } }, []],
  ["an ad-hoc terminal never auto-restarts", { isEphemeral: true }, []],
])("after a crash, %s", async (_what, over, restarts) => {
  answerCore("running");
  connect("p/web", new FakeTerminal(), () => inputs(over));
  await settle();
  expect(fakeIpc.listeners.has("bee:auto-restart:p/web")).toBe(!over.isEphemeral);
  fakeIpc.calls.length = 0;
  fakeIpc.fire("bee:auto-restart:p/web", { beeId: "p/web" });
  await settle();
  expect(commandsOf("kill_bee", "spawn_bee").map((c) => c.cmd)).toEqual(restarts);
  if (restarts.length > 0) {
    expect(commandsOf("spawn_bee")[0].args!.separator).toBe(over.restartSeparator ? "--" : null);
  }
});

// A crash-looping bee stopped while its automatic restart was spawning came back running, crashed
// again and said Crashed from then on, though the user had stopped it.
test("a Stop that comes while an automatic restart spawns ends the new run", async () => {
  answerCore("running");
  let spawned!: (reply: { id: string }) => void;
  fakeIpc.answers.set("spawn_bee", (a) => {
    channels.push(a!.channel as FakeChannel);
    return new Promise((resolve) => (spawned = resolve));
  });
  let current = inputs({ restartSeparator: () => "--" });
  connect("p/web", new FakeTerminal(), () => current);
  await settle();
  fakeIpc.fire("bee:auto-restart:p/web", { beeId: "p/web" });
  await settle();
  expect(commandsOf("spawn_bee")).toHaveLength(1);

  const reported = vi.mocked(current.onStatusChange);
  reported.mockClear();
  // The hold reaches the view as a configuration that no longer restarts the bee.
  current = { ...current, config: { ...webConfig, auto_restart: false } };
  fakeIpc.calls.length = 0;
  spawned({ id: "p/web" });
  await settle();
  expect(beeCommands()).toEqual(["kill_bee"]);
  expect(reported).not.toHaveBeenCalledWith(expect.objectContaining({ status: "running" }));
});

test("status events are passed on; teardown keeps the process and ignores everything after", async () => {
  answerCore("running");
  const term = new FakeTerminal();
  const current = inputs();
  const disconnect = connect("p/web", term, () => current);
  await settle();
  fakeIpc.fire("bee:status:p/web", { beeId: "p/web", status: "crashed", exitCode: 1 });
  expect(current.onStatusChange).toHaveBeenLastCalledWith({ beeId: "p/web", status: "crashed", exitCode: 1 });

  disconnect();
  fakeIpc.calls.length = 0;
  term.typeKeys("ignored");
  channels[0].onmessage(chunk("ignored"));
  restartBee("p/web");
  await settle();
  expect(fakeIpc.commands()).toEqual([]);
  expect([...fakeIpc.listeners.values()].flat()).toHaveLength(0);
  expect(term.log).toEqual(["write:replayed;"]);
});

// Each spawn, restart or attach opens a channel; one left in the page's channel map keeps its
// handler, and with it the torn-down widget, reachable.
test("a connection keeps only its newest channel open and closes it at teardown", async () => {
  FakeChannel.open.clear();
  answerCore("running");
  const disconnect = connect("p/web", new FakeTerminal(), () => inputs());
  await settle();
  for (let i = 0; i < 3; i += 1) {
    restartBee("p/web");
    await settle();
  }
  expect(channels).toHaveLength(4);
  expect([...FakeChannel.open]).toEqual([channels[3]]);
  disconnect();
  expect(FakeChannel.open.size).toBe(0);
});

test("a connection torn down while it registers its listeners asks nothing and leaves none", async () => {
  answerCore("stopped");
  const disconnect = connect("p/web", new FakeTerminal(), () => inputs());
  disconnect();
  await settle();
  expect(fakeIpc.commands()).toEqual([]);
  expect([...fakeIpc.listeners.values()].flat()).toHaveLength(0);
});

test("a teardown between two listener registrations stops the rest and removes both", async () => {
  answerCore("stopped");
  let finishSecond!: () => void;
  const realListen = fakeIpc.listen.getMockImplementation()!;
  fakeIpc.listen.mockImplementationOnce(realListen).mockImplementationOnce((event, handler) => {
    const registered = realListen(event, handler);
    return new Promise((resolve) => (finishSecond = () => resolve(registered)));
  });
  const disconnect = connect("p/web", new FakeTerminal(), () => inputs());
  await settle();
  disconnect();
  finishSecond();
  await settle();
  expect(fakeIpc.listen).toHaveBeenCalledTimes(2);
  expect(fakeIpc.commands()).toEqual([]);
  expect([...fakeIpc.listeners.values()].flat()).toHaveLength(0);
});

describe("usePtyBridge", () => {
  function Bridge({ beeId, term, config }: { beeId: string; term: BridgeTerminal; config?: BeeConfig | null }) {
    usePtyBridge(beeId, term, inputs({ config: config === undefined ? webConfig : config }));
    return null;
  }

  test("a strict-mode double mount spawns once and keeps one set of listeners", async () => {
    answerCore("stopped");
    const term = new FakeTerminal();
    await act(async () => {
      render(
        <StrictMode>
          <Bridge beeId="p/web" term={term} />
        </StrictMode>,
      );
      await settle();
    });
    expect(commandsOf("spawn_bee")).toHaveLength(1);
    expect(commandsOf("kill_bee")).toHaveLength(0);
    for (const event of ["bee:status:p/web", "bee:auto-restart:p/web", "bee:manual-restart:p/web"]) {
      expect(fakeIpc.listeners.get(event)).toHaveLength(1);
    }
    expect(term.dataHandlers).toHaveLength(1);
  });

  test("a new config does not reconnect; a missing config does not connect", async () => {
    answerCore("stopped");
    const term = new FakeTerminal();
    const view = render(<Bridge beeId="p/web" term={term} />);
    await act(() => settle());
    view.rerender(<Bridge beeId="p/web" term={term} config={{ command: "other" }} />);
    await act(() => settle());
    expect(commandsOf("get_bee_status")).toHaveLength(1);
    view.unmount();

    fakeIpc.calls.length = 0;
    render(<Bridge beeId="p/api" term={term} config={null} />);
    await act(() => settle());
    expect(fakeIpc.calls).toEqual([]);
  });
});
