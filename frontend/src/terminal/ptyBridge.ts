// One connection between a terminal widget and a bee in the core: attach to a running bee or
// spawn a stopped one, stream its output into the widget, forward input, follow its status and
// restart it on request. Tearing down leaves the process running; a later view attaches again.
// While the view is hidden its channel carries only the requests the program waits to have
// answered: no widget parses output nobody sees. Shown again, the view goes on with the widget
// it has when the core says nothing went by meanwhile, and otherwise replays the bee's buffer.

import {
  binaryBytes,
  bees,
  Channel,
  channels,
  keystrokeBytes,
  listen,
  type EventName,
  type EventPayload,
  type StatusReport,
} from "../core";
import type { BeeConfig } from "../types/quab";
import { answerColorQuery, ColorQueryScanner } from "./colorQuery";
import { sortHiddenRequests } from "./hiddenRequests";
import { inputErrors } from "./inputErrors";
import { InputGate, type GateState } from "./inputGate";
import { addInputRoute } from "./inputRoute";
import { paceChannel, type OutputPacer } from "./outputPacing";
import { followPaneGrid, usePaneSize } from "./paneSize";
import { projectFolderOfBee } from "../project/projectFolder";
import { beginListening, endListening } from "./startRequests";
import type { ResolvedTheme } from "../theme/theme";

/** The part of the xterm.js widget a connection uses. */
export interface BridgeTerminal {
  readonly cols: number;
  readonly rows: number;
  /**
   * Whether the data event being handled comes from the user (a key, a paste, an input method's
   * commit), not from the widget answering what it parses.
   */
  readonly typing?: boolean;
  /** `parsed` runs once xterm.js has parsed the data, which happens later than the call. */
  write(data: Uint8Array | string, parsed?: () => void): void;
  clear(): void;
  reset(): void;
  onData(handler: (data: string) => void): { dispose(): void };
  onBinary(handler: (data: string) => void): { dispose(): void };
  /** The bell rang, or the program set the title, in output being parsed. */
  onBell?(handler: () => void): { dispose(): void };
  onTitleChange?(handler: (title: string) => void): { dispose(): void };
}

/** The latest values, read at the moment they are needed. */
export interface BridgeInputs {
  name: string;
  config: BeeConfig | null | undefined;
  isEphemeral: boolean;
  autoSpawn: boolean;
  /** Whether the view is shown; a connection hears of a change through `visibilityChanged`. */
  isVisible?: boolean;
  theme: ResolvedTheme;
  onStatusChange: (report: StatusReport) => void;
  onSpawnError: (message: string | null) => void;
  /** New output rang the bell or set the title, shown or not; a replay's were heard before. */
  onBell?: () => void;
  onTitle?: (title: string) => void;
  /** The line an automatic restart puts below the crashed run's output, which it keeps. */
  restartSeparator?: () => string;
}

export const RESIZE_AFTER_START_MS = 100;

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export interface BeeConnection {
  /** Tears the connection down; the bee keeps running. */
  close(): void;
  /** The view was shown or hidden (`isVisible` of the inputs). */
  visibilityChanged(): void;
}

/** What a channel brings the view: all output for the widget, or the requests only. */
type StreamMode = "whole" | "requests";

interface Stream {
  channel: Channel;
  paced: OutputPacer;
  mode: StreamMode;
  /** Messages wait here while set, so a replay is written before live output that overtook it. */
  held: Uint8Array[] | null;
  release(): void;
  /** A channel being replaced that still carries what comes before the new one is attached. */
  draining: boolean;
  /** Closes the channel this one replaces, if it was left draining. */
  endDrain(): void;
}

/** Starts the connection. */
export function connectBee(beeId: string, terminal: BridgeTerminal, current: () => BridgeInputs): BeeConnection {
  let disposed = false;
  let listening = false;
  let removers: (() => void)[] = [];
  const timers = new Set<ReturnType<typeof setTimeout>>();
  // Only the newest channel writes: output of a process replaced by a restart is dropped.
  let channelGeneration = 0;
  // Closes the newest channel: the one a restart replaces would otherwise stay registered, its
  // handler holding this widget, and the core would wait for a widget that no longer parses it.
  let closeChannel = () => {};

  const refusals = inputErrors((line) => {
    if (!disposed) terminal.write(line);
  });
  const gate = new InputGate((bytes) => void bees.write(beeId, bytes).then(refusals.accepted, refusals.refused));
  const setGate = (next: GateState) => gate.set(next);
  const sendInput = (bytes: number[], fromUser: boolean) => {
    if (!disposed) gate.send(bytes, fromUser);
  };
  const inputs = [
    terminal.onData((data) => sendInput(keystrokeBytes(data), terminal.typing === true)),
    terminal.onBinary((data) => sendInput(binaryBytes(data), terminal.typing === true)),
    { dispose: addInputRoute(beeId, (text) => sendInput(keystrokeBytes(text), true)) },
  ];

  // A replay holds output whose bells and titles were heard when it came.
  let replaysParsing = 0;
  const heard = [
    terminal.onBell?.(() => {
      if (!disposed && replaysParsing === 0) current().onBell?.();
    }),
    terminal.onTitleChange?.((title) => {
      if (!disposed && replaysParsing === 0) current().onTitle?.(title);
    }),
  ];

  // The visibility the connection last acted on.
  let shown = current().isVisible !== false;
  // A hidden bee takes the pane's grid, which the shown view measures; until one has, it keeps
  // the size it has.
  let running = false;
  // One resize at a time: the size is read when it is sent, so a window being dragged wider
  // costs each hidden bee one resize per period, not one per step.
  let resizePending = false;
  const resizeSoon = () => {
    if (resizePending) return;
    resizePending = true;
    const timer = setTimeout(() => {
      timers.delete(timer);
      resizePending = false;
      if (disposed) return;
      const grid = shown ? { cols: terminal.cols, rows: terminal.rows } : usePaneSize.getState().grid;
      if (grid) void bees.resize(beeId, grid.cols, grid.rows);
    }, RESIZE_AFTER_START_MS);
    timers.add(timer);
  };
  const stopFollowingGrid = followPaneGrid(() => {
    if (running && !shown) resizeSoon();
  });

  const markRunning = () => {
    running = true;
    current().onStatusChange({ beeId, status: "running", exitCode: null });
    resizeSoon();
  };

  // Whether the widget holds everything of the bee's output that came before the channel's
  // next message. The core keeps count of what a requests-only channel skipped; this is the
  // page's half: whole output that reached a hidden view was not written either.
  let widgetCurrent = true;
  let active: Stream | null = null;

  /**
   * A channel for the view; `held` keeps its messages until `release`. With `drain`, a replaced
   * channel that carries requests only goes on answering them until `endDrain`: what the bee
   * prints before the new channel is attached reaches only the old one live, and the replay's
   * requests are not answered.
   */
  const openChannel = (mode: StreamMode, held: boolean, drain = false): Stream => {
    const generation = ++channelGeneration;
    const scanner = new ColorQueryScanner();
    const channel = new Channel();
    const paced = paceChannel(channel);
    const previous = drain && active?.mode === "requests" ? active : null;
    const closePrevious = closeChannel;
    if (previous) previous.draining = true;
    else closePrevious();
    closeChannel = () => {
      paced.close();
      channel.close();
    };
    const live = () => !disposed && (generation === channelGeneration || stream.draining);
    const stream: Stream = {
      channel,
      paced,
      mode,
      held: held ? [] : null,
      release: () => {
        const waiting = stream.held ?? [];
        stream.held = null;
        if (live()) waiting.forEach(show);
      },
      draining: false,
      endDrain: () => {
        if (!previous?.draining) return;
        previous.draining = false;
        closePrevious();
      },
    };
    const show = (message: Uint8Array) => {
      // Answered past the gate, as the widget would answer them: the page, not the widget, holds
      // the theme's colours, so the widget leaves these queries to it.
      answerColorQuery(message, beeId, current().theme, scanner);
      if (stream.mode === "whole") terminal.write(message, paced.written(message.length));
      else hiddenRequests(message);
    };
    channel.onmessage = (message) => {
      if (!live()) return;
      if (stream.held) stream.held.push(message);
      else show(message);
    };
    active = stream;
    return stream;
  };

  /**
   * Tells the core what the channel is for, before it carries anything. A core that cannot filter
   * sends all output; the view then only scans it.
   */
  const prepare = (stream: Stream) =>
    stream.mode === "whole"
      ? stream.paced.start()
      : channels.filter(stream.channel, true).then(
          () => {},
          () => {},
        );

  /** A new channel for the running bee; the reply is the bee's buffer, written by the caller. */
  const reattach = async (mode: StreamMode): Promise<{ stream: Stream; replay: number[] }> => {
    const stream = openChannel(mode, true, true);
    try {
      await prepare(stream);
      return { stream, replay: await bees.attach(beeId, stream.channel) };
    } catch (e) {
      // Held live output must not stay stuck behind a replay that never comes.
      stream.release();
      throw e;
    } finally {
      stream.endDrain();
    }
  };

  /** Writes a replay into the widget, then what came live meanwhile; resolves once parsed. */
  const writeReplay = (stream: Stream, replay: number[], fresh: boolean) =>
    new Promise<void>((parsed) => {
      const generation = channelGeneration;
      replaysParsing += 1;
      const openAfterReplay = () => {
        replaysParsing -= 1;
        if (!disposed && generation === channelGeneration) setGate("open");
        parsed();
      };
      if (!fresh) terminal.reset();
      setGate("replay");
      if (replay.length > 0) terminal.write(Uint8Array.from(replay), openAfterReplay);
      else openAfterReplay();
      widgetCurrent = true;
      stream.release();
    });

  // One visibility change or widget rebuild at a time, each seeing what the one before left.
  let work = Promise.resolve();
  const serially = (task: () => Promise<void>) => {
    work = work.then(task).catch((e) => {
      if (!disposed) console.error(`Terminal of bee ${beeId}:`, e);
    });
  };

  // Requests that need the terminal's state: a widget made from the bee's buffer answers them,
  // written after it, and is kept until the view is shown. Once the view is shown again its widget
  // holds the output, replayed or kept, and answers them itself.
  let askedOfWidget: string[] = [];
  const answerFromBuffer = async () => {
    const requests = askedOfWidget;
    askedOfWidget = [];
    if (requests.length === 0 || disposed) return;
    if (shown) {
      terminal.write(requests.join(""));
      return;
    }
    const { stream, replay } = await reattach("requests");
    if (disposed || stream !== active) return;
    await writeReplay(stream, replay, false);
    terminal.write(requests.join(""));
  };

  const hiddenRequests = (message: Uint8Array) => {
    const sorted = sortHiddenRequests(message);
    if (sorted.other) widgetCurrent = false;
    if (sorted.bell) current().onBell?.();
    if (sorted.title !== null) current().onTitle?.(sorted.title);
    for (const answer of sorted.answers) sendInput(keystrokeBytes(answer), false);
    if (sorted.forWidget.length === 0) return;
    if (askedOfWidget.length === 0) serially(answerFromBuffer);
    askedOfWidget.push(...sorted.forWidget);
  };

  const hideView = async () => {
    const stream = active;
    if (!stream || stream.mode === "requests" || shown) return;
    // At once: what is still on its way is not written to a widget nobody sees.
    stream.mode = "requests";
    await channels.filter(stream.channel, true);
  };

  const showView = async () => {
    const stream = active;
    if (!stream || stream.mode === "whole" || !shown) return;
    stream.held ??= [];
    let skipped = true;
    try {
      skipped = await channels.filter(stream.channel, false);
    } catch {
      // Not known: replay.
    }
    if (disposed || stream !== active) return;
    if (!skipped && widgetCurrent) {
      stream.mode = "whole";
      void stream.paced.start();
      stream.release();
      return;
    }
    // What came meanwhile is in the replay too, but replays are not answered: its requests are.
    stream.release();
    const fresh = await reattach("whole");
    if (disposed || fresh.stream !== active) return;
    await writeReplay(fresh.stream, fresh.replay, false);
  };

  /**
   * Spawns the bee; on success its input is open, on failure closed. With a separator, a bee whose
   * process ended keeps its output in the core, the separator after it.
   */
  const spawn = async (separator: string | null = null) => {
    const { name, config, isEphemeral } = current();
    const stream = openChannel(shown ? "whole" : "requests", false);
    setGate("queued");
    try {
      await prepare(stream);
      await bees.spawn(beeId, name, config ?? null, isEphemeral, stream.channel, projectFolderOfBee(beeId), separator);
    } catch (e) {
      setGate("closed");
      throw e;
    }
    // A new process: the widget was reset, or never made, and nothing was printed yet. A run that
    // goes on from the last one leaves the widget as current as it was.
    if (separator === null) widgetCurrent = true;
    setGate("open");
  };

  /**
   * Kills and spawns the bee, clearing the widget. An automatic restart instead spawns over the
   * crashed run, which the spawn's own kill ends, and keeps its output with a separator after it.
   * The user's Stop may come while an automatic restart spawns (it holds the bee, and the view's
   * configuration no longer restarts it); the new run is then ended, so the bee stays stopped.
   */
  const restart = async (separator: string | null = null, automatic = false) => {
    if (disposed) return;
    current().onSpawnError(null);
    setGate("closed");
    if (separator === null) {
      await bees.kill(beeId);
      if (disposed) return;
      terminal.clear();
      terminal.reset();
    }
    try {
      await spawn(separator);
      if (disposed) return;
      if (automatic && current().config?.auto_restart !== true) {
        await bees.kill(beeId);
        return;
      }
      markRunning();
    } catch (e) {
      if (!disposed) current().onSpawnError(errorText(e));
    }
  };

  const start = async () => {
    // Each registration checks for a teardown that came while it was pending.
    const add = async <N extends EventName>(event: N, handler: (payload: EventPayload<N>) => void) => {
      const remove = await listen(event, (e) => {
        if (!disposed) handler(e.payload);
      });
      if (disposed) remove();
      else removers.push(remove);
      return !disposed;
    };
    if (!(await add(`bee:status:${beeId}`, (p) => current().onStatusChange(p)))) return;
    if (!current().isEphemeral) {
      const added = await add(`bee:auto-restart:${beeId}`, () => {
        if (current().config?.auto_restart === true) void restart(current().restartSeparator?.() ?? null, true);
      });
      if (!added) return;
    }
    if (!(await add(`bee:manual-restart:${beeId}`, () => void restart()))) return;
    listening = true;
    const startWaiting = beginListening(beeId);

    let beeRuns = false;
    try {
      const info = await bees.status(beeId);
      beeRuns = info?.status === "running";
    } catch {
      beeRuns = false;
    }
    if (disposed) return;

    if (beeRuns) {
      const { stream, replay } = await reattach(shown ? "whole" : "requests");
      if (disposed) return;
      if (stream.mode === "whole") {
        void writeReplay(stream, replay, true);
      } else {
        // The replay's requests were answered long ago; a widget made on the first show replays.
        widgetCurrent = replay.length === 0;
        setGate("open");
        stream.release();
      }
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

  // Visibility changes wait for the start: they act on the channel it opens.
  work = start().catch((e) => {
    if (!disposed) console.error(`Failed to spawn bee ${beeId}:`, e);
  });

  return {
    close: () => {
      disposed = true;
      stopFollowingGrid();
      closeChannel();
      if (listening) endListening(beeId);
      teardownListeners();
      inputs.forEach((d) => d.dispose());
      heard.forEach((d) => d?.dispose());
      timers.forEach(clearTimeout);
      timers.clear();
    },
    visibilityChanged: () => {
      const next = current().isVisible !== false;
      if (disposed || next === shown) return;
      shown = next;
      serially(next ? showView : hideView);
    },
  };
}
