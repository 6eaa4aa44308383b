// Events that come in bursts (a queen spawning hundreds of bees sends one event each) applied a
// frame at a time. The first event of a quiet moment is applied at once; those that follow it
// within the same frame wait for the next one and are applied together, in order, so the store
// updates of a whole burst render the page once a frame instead of once an event.

/** Applies waiting events at the latest this long after the first, when the window draws no frames. */
export const BURST_FLUSH_LIMIT_MS = 100;

export interface BurstQueue {
  /** Runs `task` now, or with the rest of its frame's tasks, in arrival order either way. */
  run(task: () => void): void;
  /** Drops what waits and ends the queue. */
  close(): void;
}

export function burstQueue(): BurstQueue {
  let waiting: (() => void)[] | null = null;
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let closed = false;

  const unschedule = () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
  // Ends the current frame: what waited runs now, and the next event starts a new frame.
  const flush = () => {
    unschedule();
    const tasks = waiting ?? [];
    waiting = null;
    for (const task of tasks) task();
  };

  return {
    run(task) {
      if (closed) return;
      if (waiting) {
        waiting.push(task);
        return;
      }
      waiting = [];
      frame = requestAnimationFrame(flush);
      timer = setTimeout(flush, BURST_FLUSH_LIMIT_MS);
      task();
    },
    close() {
      closed = true;
      waiting = null;
      unschedule();
    },
  };
}
