// Flow control of one bee's output channel, on the widget's side: counts what has been handed to
// the widget and what xterm.js has parsed, and reports parsed bytes to the core in steps. The core
// stops reading the bee's terminal while too much is unreported, so a bee that floods waits in its
// own write instead of the page's queue and memory growing. Counting only: the caller writes.

import { channels, type Channel } from "../core";

/**
 * Parsed bytes per report. Half the core's low watermark, so its reader resumes while the
 * widget still has work; everything is reported anyway once the widget has parsed all it was given.
 */
export const ACK_STEP_BYTES = 32 * 1024;

export interface OutputPacer {
  /** Tells the core that this channel is paced; resolves once it knows. */
  start(): Promise<void>;
  /** `bytes` were handed to the widget; the returned callback runs once it has parsed them. */
  written(bytes: number): () => void;
  /** The widget is done with the channel: the core no longer waits for it. */
  close(): void;
}

export function paceChannel(channel: Channel): OutputPacer {
  let outstanding = 0;
  let unreported = 0;
  let closed = false;
  const report = (bytes: number) => {
    if (!closed) void channels.acknowledge(channel, bytes);
  };
  return {
    start: async () => {
      await channels.acknowledge(channel, 0);
    },
    written(bytes) {
      outstanding += bytes;
      return () => {
        outstanding -= bytes;
        unreported += bytes;
        if (unreported >= ACK_STEP_BYTES || outstanding === 0) {
          report(unreported);
          unreported = 0;
        }
      };
    },
    close() {
      if (closed) return;
      closed = true;
      void channels.close(channel);
    },
  };
}
