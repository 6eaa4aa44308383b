import { beforeEach, describe, expect, it, vi } from "vitest";

type Subscriber = {
  event?: (name: string, payload: unknown) => void;
  channel?: (batch: [number, number, string][]) => void;
};

// A stand-in for the bridge the core injects: records calls, answers from a table, and lets the
// test push events and channel batches the way the core's scripts do.
function installBridge(answers: Record<string, () => Promise<unknown>> = {}) {
  const calls: { cmd: string; args: unknown }[] = [];
  const subscribers = new Set<Subscriber>();
  window.__MARPLUNE__ = {
    invoke(cmd, args) {
      calls.push({ cmd, args });
      return answers[cmd] ? answers[cmd]() : Promise.resolve(null);
    },
    subscribe(subscriber) {
      subscribers.add(subscriber);
      return () => subscribers.delete(subscriber);
    },
  };
  return {
    calls,
    event: (name: string, payload: unknown) => subscribers.forEach((s) => s.event?.(name, payload)),
    channel: (batch: [number, number, string][]) => subscribers.forEach((s) => s.channel?.(batch)),
  };
}

const base64 = (text: string) => btoa(text);

async function freshIpc() {
  vi.resetModules();
  return import("./bridge");
}

describe("ipc", () => {
  beforeEach(() => {
    delete window.__MARPLUNE__;
  });

  it("invokes by name, passes channels as references and rejects with the core's bare text", async () => {
    const core = installBridge({ get_bee_status: () => Promise.reject("Process not found: a/b") });
    const ipc = await freshIpc();
    const channel = new ipc.Channel();
    await ipc.invoke("attach_channel", { beeId: "a/b", channel });
    expect(core.calls[0]).toEqual({
      cmd: "attach_channel",
      args: { beeId: "a/b", channel: `__CHANNEL__:${channel.id}` },
    });
    await expect(ipc.invoke("get_bee_status", { beeId: "a/b" })).rejects.toBe("Process not found: a/b");
  });

  it("delivers channel messages in index order, whatever order the batches bring", async () => {
    const core = installBridge();
    const ipc = await freshIpc();
    const received: string[] = [];
    const channel = new ipc.Channel((bytes) => received.push(new TextDecoder().decode(bytes)));
    const other = new ipc.Channel(() => received.push("wrong channel"));
    core.channel([
      [channel.id, 2, base64("c")],
      [channel.id, 0, base64("a")],
    ]);
    expect(received).toEqual(["a"]);
    core.channel([
      [channel.id, 1, base64("b")],
      [channel.id, 1, base64("b again")],
    ]);
    expect(received).toEqual(["a", "b", "c"]);
    other.close();
    core.channel([[other.id, 0, base64("x")]]);
    expect(received).toEqual(["a", "b", "c"]);
  });

  it("hands events to their listeners until unlistened, and emits through the core", async () => {
    const core = installBridge();
    const ipc = await freshIpc();
    const seen: unknown[] = [];
    const stop = await ipc.listen<{ beeId: string }>("bee:status:a/b", (event) => seen.push(event.payload));
    core.event("bee:status:a/b", { beeId: "a/b" });
    core.event("bee:status:other", { beeId: "other" });
    stop();
    core.event("bee:status:a/b", { beeId: "late" });
    expect(seen).toEqual([{ beeId: "a/b" }]);

    await ipc.emit("bee:manual-restart:a/b");
    expect(core.calls.at(-1)).toEqual({
      cmd: "plugin:event|emit",
      args: { event: "bee:manual-restart:a/b", payload: null },
    });
  });

  it("fails plainly on a page without the bridge", async () => {
    const ipc = await freshIpc();
    expect(() => ipc.invoke("list_bees")).toThrow("the native bridge is not available on this page");
  });
});
