// A hidden view's connection: its channel carries requests only, fixed ones are answered at once,
// the rest by a widget made from the bee's buffer; shown again it keeps its widget only when the
// core says nothing went by. And keys typed while a replay is parsed are sent after it. Bells and
// titles are heard once, shown or hidden, never again from a replay.
import { FakeChannel, fakeIpc, settle } from "../testing/fakeIpc";
import { FakeTerminal, outputChunk as chunk, textBytes as bytes, writtenText as decode } from "../testing/fakeTerminal";
import { notePaneGrid, usePaneSize } from "./paneSize";
import { connectBee, type BeeConnection, type BridgeInputs, type BridgeTerminal } from "./ptyBridge";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

let channels: FakeChannel[] = [];
let skipped = true;

function answerCore(replay = "replayed;") {
  fakeIpc.answers.set("get_bee_status", () => ({ beeId: "p/web", status: "running" }));
  fakeIpc.answers.set("attach_channel", (a) => {
    channels.push(a!.channel as FakeChannel);
    return bytes(replay);
  });
  fakeIpc.answers.set("filter_channel", (a) => (a!.queriesOnly ? false : skipped));
  for (const cmd of ["write_pty", "resize_pty", "acknowledge_channel", "close_channel"]) {
    fakeIpc.answers.set(cmd, () => null);
  }
}

const commandsOf = (...names: string[]) => fakeIpc.calls.filter((c) => names.includes(c.cmd));
const written = () => commandsOf("write_pty").map((c) => decode(c.args!.data as Uint8Array));
const channelCommands = () =>
  commandsOf("filter_channel", "attach_channel").map((c) =>
    c.cmd === "filter_channel" ? `filter:${c.args!.queriesOnly ? "requests" : "all"}` : "attach",
  );

let connection: BeeConnection | null = null;
function connect(term: BridgeTerminal, view: { isVisible: boolean }, heard: Partial<BridgeInputs> = {}) {
  const inputs = (): BridgeInputs => ({
    ...heard,
    name: "web",
    config: { command: "npm run dev" },
    isEphemeral: false,
    autoSpawn: true,
    isVisible: view.isVisible,
    theme: "dark",
    onStatusChange: () => {},
    onSpawnError: () => {},
  });
  connection = connectBee("p/web", term, inputs);
  return connection;
}

beforeEach(() => {
  fakeIpc.reset();
  channels = [];
  skipped = true;
  usePaneSize.setState({ grid: null });
});
afterEach(() => connection?.close());

test("a hidden view asks for requests only, writes nothing and answers the fixed ones itself", async () => {
  answerCore();
  const term = new FakeTerminal(106, 46);
  connect(term, { isVisible: false });
  await settle();
  expect(channelCommands()).toEqual(["filter:requests", "attach"]);
  expect(term.log).toEqual([]);
  channels[0].onmessage(chunk("\x1b[c\x1b[>c\x1b[5n"));
  expect(written()).toEqual(["\x1b[?1;2c", "\x1b[>0;276;0c", "\x1b[0n"]);
  expect(term.log).toEqual([]);
});

test("a request that needs the terminal's state is answered once, by a widget made from the buffer", async () => {
  // The buffer holds an old request of its own, answered long ago.
  answerCore("old\x1b[6n");
  const term = new FakeTerminal(106, 46);
  connect(term, { isVisible: false });
  await settle();
  channels[0].onmessage(chunk("\x1b[6n"));
  await settle();
  expect(channelCommands()).toEqual(["filter:requests", "attach", "filter:requests", "attach"]);
  expect(term.log).toEqual(["reset", "write:old\x1b[6n", "write:\x1b[6n"]);
  expect(written()).toEqual(["\x1b[3;1R"]);
});

test("shown again, a view keeps its widget when nothing went by, and replays when something did", async () => {
  answerCore();
  const term = new FakeTerminal(106, 46);
  const view = { isVisible: true };
  const bridge = connect(term, view);
  await settle();
  expect(term.log).toEqual(["write:replayed;"]);

  const flip = async (isVisible: boolean) => {
    view.isVisible = isVisible;
    bridge.visibilityChanged();
    await settle();
  };
  skipped = false;
  await flip(false);
  await flip(true);
  expect(channelCommands().slice(1)).toEqual(["filter:requests", "filter:all"]);
  channels[0].onmessage(chunk("live"));
  expect(term.log).toEqual(["write:replayed;", "write:live"]);

  skipped = true;
  await flip(false);
  await flip(true);
  expect(channelCommands().slice(3)).toEqual(["filter:requests", "filter:all", "attach"]);
  expect(term.log.slice(2)).toEqual(["reset", "write:replayed;"]);
  channels[0].onmessage(chunk("from the old channel"));
  channels[1].onmessage(chunk("new"));
  expect(term.log.slice(-1)).toEqual(["write:new"]);
});

test("keys typed while a replay is parsed are sent after it; the widget's answers to it are not", async () => {
  answerCore("old\x1b[6n");
  const term = new FakeTerminal(106, 46);
  term.parseAtOnce = false;
  connect(term, { isVisible: true });
  await settle();
  term.typeKeys("ls");
  term.parseAll();
  term.typeKeys("\r");
  expect(written()).toEqual(["ls", "\r"]);
});

test("a hidden bee takes the shown pane's grid once one is measured, and each new one", async () => {
  answerCore();
  connect(new FakeTerminal(106, 46), { isVisible: false });
  await settle();
  await new Promise((r) => setTimeout(r, 150));
  expect(commandsOf("resize_pty")).toEqual([]);
  notePaneGrid(106, 46);
  await vi.waitFor(() => expect(commandsOf("resize_pty")).toHaveLength(1), { timeout: 1000 });
  notePaneGrid(120, 40);
  await vi.waitFor(() => expect(commandsOf("resize_pty")).toHaveLength(2), { timeout: 1000 });
  expect(commandsOf("resize_pty").map((c) => c.args)).toEqual([
    { beeId: "p/web", cols: 106, rows: 46 },
    { beeId: "p/web", cols: 120, rows: 40 },
  ]);
});

test("a request that comes while the view is being shown is answered, though the replay holds it too", async () => {
  answerCore("old;\x1b[6n");
  const term = new FakeTerminal(106, 46);
  const view = { isVisible: false };
  const bridge = connect(term, view);
  await settle();
  let reply!: (went: boolean) => void;
  fakeIpc.answers.set("filter_channel", (a) => (a!.queriesOnly ? false : new Promise((r) => (reply = r))));
  view.isVisible = true;
  bridge.visibilityChanged();
  await settle();
  channels[0].onmessage(chunk("\x1b[c\x1b[6n"));
  reply(true);
  await settle();
  expect(written()).toEqual(["\x1b[?1;2c", `\x1b[${term.log.length};1R`]);
  expect(term.log).toEqual(["reset", "write:old;\x1b[6n", "write:\x1b[6n"]);
});

test("a request the old channel carries while a new one attaches is answered, and the old one closed after", async () => {
  answerCore();
  const term = new FakeTerminal(106, 46);
  const view = { isVisible: false };
  const bridge = connect(term, view);
  await settle();
  fakeIpc.answers.set("attach_channel", (a) => {
    channels.push(a!.channel as FakeChannel);
    channels[0].onmessage(chunk("\x1b[c"));
    expect(FakeChannel.open.has(channels[0])).toBe(true);
    return bytes("replayed;\x1b[c");
  });
  view.isVisible = true;
  bridge.visibilityChanged();
  await settle();
  expect(written()).toEqual(["\x1b[?1;2c"]);
  expect(FakeChannel.open.has(channels[0])).toBe(false);
  channels[0].onmessage(chunk("\x1b[c"));
  expect(written()).toHaveLength(1);
});

test("a bell or title is heard once, shown or hidden; a replay's are not heard again", async () => {
  answerCore("old\x07");
  const term = new FakeTerminal(106, 46);
  const view = { isVisible: true };
  const heard: string[] = [];
  const bridge = connect(term, view, {
    onBell: () => heard.push("bell"),
    onTitle: (title) => heard.push(`title:${title}`),
  });
  await settle();
  expect(term.log).toEqual(["write:old\x07"]);
  expect(heard).toEqual([]);
  channels[0].onmessage(chunk("new\x07"));
  expect(heard).toEqual(["bell"]);

  const flip = async (isVisible: boolean) => {
    view.isVisible = isVisible;
    bridge.visibilityChanged();
    await settle();
  };
  await flip(false);
  channels[0].onmessage(chunk("\x07\x1b]2;\u2733 Task\x07"));
  expect(heard).toEqual(["bell", "bell", "title:\u2733 Task"]);
  // Shown again, the replay holds all three bells.
  answerCore("old\x07new\x07\x07");
  await flip(true);
  expect(term.log.slice(-2)).toEqual(["reset", "write:old\x07new\x07\x07"]);
  expect(heard).toHaveLength(3);
  channels[1].onmessage(chunk("\x07"));
  expect(heard).toHaveLength(4);
});
