// One connection between a terminal widget and a bee in the core: attach to a running bee or
// spawn a stopped one, stream its output into the widget, forward input, follow its status and
// restart it on request. Tearing down leaves the process running; a later view attaches again.

import { binaryBytes, bees, Channel, keystrokeBytes, listen } from "../core";
import type { BeeConfig, BeeStatus } from "../types/quab";
import { answerColorQuery, ColorQueryScanner } from "./colorQuery";
import { inputErrors } from "./inputErrors";
import { paceChannel } from "./outputPacing";
import { projectFolderOfBee } from "../project/projectFolder";
import { beginListening, endListening } from "./startRequests";
import type { ResolvedTheme } from "../theme/theme";

export interface StatusReport {
  beeId: string;
  status: BeeStatus;
  exitCode: number | null;
}

/** The part of the xterm.js widget a connection uses. */
export interface BridgeTerminal {
  readonly cols: number;
  readonly rows: number;
  /** `parsed` runs once xterm.js has parsed the data, which happens later than the call. */
  write(data: Uint8Array | string, parsed?: () => void): void;
  clear(): void;
  reset(): void;
  onData(handler: (data: string) => void): { dispose(): void };
  onBinary(handler: (data: string) => void): { dispose(): void };
}

/** The latest values, read at the moment they are needed. */
export interface BridgeInputs {
  name: string;
  config: BeeConfig | null | undefined;
  isEphemeral: boolean;
  autoSpawn: boolean;
  theme: ResolvedTheme;
  onStatusChange: (report: StatusReport) => void;
  onSpawnError: (message: string | null) => void;
}

export const RESIZE_AFTER_START_MS = 100;

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Starts the connection; the returned function tears it down. */
export function connectBee(beeId: string, terminal: BridgeTerminal, current: () => BridgeInputs): () => void {
  let disposed = false;
  let listening = false;
  let removers: (() => void)[] = [];
  const timers = new Set<ReturnType<typeof setTimeout>>();
  // Only the newest channel writes: output of a process replaced by a restart is dropped.
  let channelGeneration = 0;
  // Closes the newest channel: the one a restart replaces would otherwise stay registered, its
  // handler holding this widget, and the core would wait for a widget that no longer parses it.
  let closeChannel = () => {};

  // Where the widget's input goes. "closed": nowhere, before the bee runs and while a replay is
  // parsed (the widget would answer, once more, every old query the buffer still holds).
  // "queued": kept while a spawn is under way, since the program's first query can be parsed, and
  // answered, before the spawn's reply comes. "open": straight to the bee.
  let gate: "closed" | "queued" | "open" = "closed";
  let queued: number[][] = [];
  const refusals = inputErrors((line) => {
    if (!disposed) terminal.write(line);
  });
  const writeToBee = (bytes: number[]) => void bees.write(beeId, bytes).then(refusals.accepted, refusals.refused);
  const setGate = (next: typeof gate) => {
    gate = next;
    const waiting = queued;
    queued = [];
    if (next === "open" && !disposed) waiting.forEach(writeToBee);
  };
  const sendInput = (bytes: number[]) => {
    if (disposed) return;
    if (gate === "open") writeToBee(bytes);
    else if (gate === "queued") queued.push(bytes);
  };
  const inputs = [
    terminal.onData((data) => sendInput(keystrokeBytes(data))),
    terminal.onBinary((data) => sendInput(binaryBytes(data))),
  ];

  const resizeSoon = () => {
    const timer = setTimeout(() => {
      timers.delete(timer);
      if (disposed) return;
      void bees.resize(beeId, terminal.cols, terminal.rows);
    }, RESIZE_AFTER_START_MS);
    timers.add(timer);
  };

  const markRunning = () => {
    current().onStatusChange({ beeId, status: "running", exitCode: null });
    resizeSoon();
  };

  /**
   * A channel for the widget. While `held` is set its messages wait, so the replay of an attach
   * is written before any live output that overtook it.
   */
  const openChannel = (held: boolean) => {
    const generation = ++channelGeneration;
    const scanner = new ColorQueryScanner();
    let pending: Uint8Array[] | null = held ? [] : null;
    const channel = new Channel();
    const paced = paceChannel(channel);
    closeChannel();
    closeChannel = () => {
      paced.close();
      channel.close();
    };
    const show = (message: Uint8Array) => {
      answerColorQuery(message, beeId, current().theme, scanner);
      terminal.write(message, paced.written(message.length));
    };
    channel.onmessage = (message) => {
      if (disposed || generation !== channelGeneration) return;
      if (pending) pending.push(message);
      else show(message);
    };
    const release = () => {
      const waiting = pending ?? [];
      pending = null;
      if (!disposed && generation === channelGeneration) waiting.forEach(show);
    };
    return { channel, release, paced };
  };

  /** Spawns the bee; on success its input is open, on failure closed. */
  const spawn = async () => {
    const { name, config, isEphemeral } = current();
    const { channel, paced } = openChannel(false);
    setGate("queued");
    try {
      await paced.start();
      await bees.spawn(beeId, name, config ?? null, isEphemeral, channel, projectFolderOfBee(beeId));
    } catch (e) {
      setGate("closed");
      throw e;
    }
    setGate("open");
  };

  const restart = async () => {
    if (disposed) return;
    current().onSpawnError(null);
    setGate("closed");
    await bees.kill(beeId);
    if (disposed) return;
    terminal.clear();
    terminal.reset();
    try {
      await spawn();
      if (!disposed) markRunning();
    } catch (e) {
      if (!disposed) current().onSpawnError(errorText(e));
    }
  };

  const start = async () => {
    // Each registration checks for a teardown that came while it was pending.
    const add = async <T>(event: string, handler: (payload: T) => void) => {
      const remove = await listen<T>(event, (e) => {
        if (!disposed) handler(e.payload);
      });
      if (disposed) remove();
      else removers.push(remove);
      return !disposed;
    };
    if (!(await add<StatusReport>(`bee:status:${beeId}`, (p) => current().onStatusChange(p)))) return;
    if (!current().isEphemeral) {
      const added = await add(`bee:auto-restart:${beeId}`, () => {
        if (current().config?.auto_restart === true) void restart();
      });
      if (!added) return;
    }
    if (!(await add(`bee:manual-restart:${beeId}`, () => void restart()))) return;
    listening = true;
    const startWaiting = beginListening(beeId);

    let running = false;
    try {
      const info = await bees.status(beeId);
      running = info?.status === "running";
    } catch {
      running = false;
    }
    if (disposed) return;

    if (running) {
      const { channel, release, paced } = openChannel(true);
      let replay: number[];
      try {
        await paced.start();
        replay = await bees.attach(beeId, channel);
      } catch (e) {
        // Held live output must not stay stuck behind a replay that never comes.
        release();
        throw e;
      }
      if (disposed) return;
      const generation = channelGeneration;
      const openAfterReplay = () => {
        if (!disposed && generation === channelGeneration) setGate("open");
      };
      if (replay && replay.length > 0) terminal.write(Uint8Array.from(replay), openAfterReplay);
      else openAfterReplay();
      release();
      markRunning();
      return;
    }
    if (!current().autoSpawn && !startWaiting) return;
    try {
      await spawn();
      if (!disposed) markRunning();
    } catch (e) {
      if (!disposed) current().onSpawnError(errorText(e));
    }
  };

  const teardownListeners = () => {
    const all = removers;
    removers = [];
    all.forEach((remove) => remove());
  };

  start().catch((e) => {
    if (!disposed) console.error(`Failed to spawn bee ${beeId}:`, e);
  });

  return () => {
    disposed = true;
    closeChannel();
    if (listening) endListening(beeId);
    teardownListeners();
    inputs.forEach((d) => d.dispose());
    timers.forEach(clearTimeout);
    timers.clear();
  };
}
