// A stand-in for the native bridge in tests: commands answer through a per-test table, events
// are delivered by `fire`, and every call is recorded in order.

import { vi, type Mock } from "vitest";

type Handler = (e: { payload: unknown }) => void;
type Answer = (args: Record<string, unknown> | undefined) => unknown;

export class FakeChannel {
  static open = new Set<FakeChannel>();
  onmessage: (m: Uint8Array) => void = () => {};
  constructor() {
    FakeChannel.open.add(this);
  }
  close(): void {
    FakeChannel.open.delete(this);
  }
}

export interface FakeIpc {
  calls: { cmd: string; args: Record<string, unknown> | undefined }[];
  answers: Map<string, Answer>;
  listeners: Map<string, Handler[]>;
  invoke: Mock<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>;
  listen: Mock<(event: string, handler: Handler) => Promise<() => void>>;
  emit: Mock<(event: string, payload?: unknown) => Promise<void>>;
  fire: (event: string, payload?: unknown) => void;
  commands: () => string[];
  reset: () => void;
}

function create(): FakeIpc {
  const fake = {
    calls: [],
    answers: new Map(),
    listeners: new Map(),
  } as unknown as FakeIpc;
  fake.invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    fake.calls.push({ cmd, args });
    const answer = fake.answers.get(cmd);
    if (!answer) throw new Error(`no answer for ${cmd}`);
    return answer(args);
  });
  fake.listen = vi.fn(async (event: string, handler: Handler) => {
    fake.listeners.set(event, [...(fake.listeners.get(event) ?? []), handler]);
    return () => {
      fake.listeners.set(
        event,
        (fake.listeners.get(event) ?? []).filter((h) => h !== handler),
      );
    };
  });
  fake.emit = vi.fn(async (event: string, payload?: unknown) => fake.fire(event, payload));
  fake.fire = (event, payload) => [...(fake.listeners.get(event) ?? [])].forEach((h) => h({ payload }));
  fake.commands = () => fake.calls.map((c) => c.cmd);
  fake.reset = () => {
    fake.calls.length = 0;
    fake.answers.clear();
    fake.listeners.clear();
    fake.invoke.mockClear();
    fake.listen.mockClear();
    fake.emit.mockClear();
  };
  return fake;
}

export const fakeIpc = create();

/** The module that `vi.mock("…/ipc", …)` hands out. */
export const fakeIpcModule = {
  invoke: (...a: Parameters<FakeIpc["invoke"]>) => fakeIpc.invoke(...a),
  listen: (...a: Parameters<FakeIpc["listen"]>) => fakeIpc.listen(...a),
  emit: (...a: Parameters<FakeIpc["emit"]>) => fakeIpc.emit(...a),
  Channel: FakeChannel,
};

/** Lets every pending promise continuation run. */
export async function settle(rounds = 30): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
