import { FakeChannel, fakeIpc, settle } from "../testing/fakeIpc";
import type { Channel } from "../core";
import { ACK_STEP_BYTES, paceChannel } from "./outputPacing";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const reports = () => fakeIpc.calls.map((c) => (c.cmd === "acknowledge_channel" ? c.args!.bytes : c.cmd));

function paced() {
  const channel = new FakeChannel() as unknown as Channel;
  return { channel, pacer: paceChannel(channel) };
}

beforeEach(() => {
  fakeIpc.reset();
  for (const cmd of ["acknowledge_channel", "close_channel"]) fakeIpc.answers.set(cmd, () => null);
});

test("starting acknowledges nothing, which tells the core the channel is paced", async () => {
  const { channel, pacer } = paced();
  await pacer.start();
  expect(fakeIpc.calls).toEqual([{ cmd: "acknowledge_channel", args: { channel, bytes: 0 } }]);
});

test("parsed bytes are reported in steps, and whatever is left once the widget has parsed everything", async () => {
  const { pacer } = paced();
  const chunk = ACK_STEP_BYTES / 4;
  const parsed = Array.from({ length: 6 }, () => pacer.written(chunk));
  parsed.slice(0, 3).forEach((done) => done());
  expect(reports()).toEqual([]);
  parsed[3]();
  expect(reports()).toEqual([ACK_STEP_BYTES]);
  parsed[4]();
  expect(reports()).toEqual([ACK_STEP_BYTES]);
  // The last write parsed: nothing is outstanding, so a paused core must hear of every byte.
  parsed[5]();
  expect(reports()).toEqual([ACK_STEP_BYTES, 2 * chunk]);
});

test("a small write parsed while nothing else is outstanding is reported at once", () => {
  const { pacer } = paced();
  pacer.written(7)();
  expect(reports()).toEqual([7]);
});

test("closing tells the core once, and parses after it report nothing", async () => {
  const { channel, pacer } = paced();
  const parsed = pacer.written(ACK_STEP_BYTES);
  pacer.close();
  pacer.close();
  parsed();
  await settle();
  expect(fakeIpc.calls).toEqual([{ cmd: "close_channel", args: { channel } }]);
});

test("a failed report is ignored", async () => {
  fakeIpc.answers.set("acknowledge_channel", () => {
    throw new Error("the core is gone");
  });
  const { pacer } = paced();
  await expect(pacer.start()).resolves.toBeUndefined();
  pacer.written(1)();
  await settle();
});
