import { burstQueue, BURST_FLUSH_LIMIT_MS } from "./burstQueue";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function recorder() {
  const ran: number[] = [];
  return { ran, task: (n: number) => () => ran.push(n) };
}

describe("burst queue", () => {
  test("the first event runs at once, the rest of its frame together at the next frame, in order", () => {
    const queue = burstQueue();
    const { ran, task } = recorder();
    queue.run(task(1));
    expect(ran).toEqual([1]);
    queue.run(task(2));
    queue.run(task(3));
    expect(ran).toEqual([1]);
    vi.advanceTimersToNextFrame();
    expect(ran).toEqual([1, 2, 3]);
    // The frame ended: the next event is the first of a new burst.
    queue.run(task(4));
    expect(ran).toEqual([1, 2, 3, 4]);
  });

  test("a window that draws no frame still gets the events, once the limit has passed", () => {
    // A minimised window draws no frames.
    vi.spyOn(window, "requestAnimationFrame").mockReturnValue(0);
    const queue = burstQueue();
    const { ran, task } = recorder();
    queue.run(task(1));
    queue.run(task(2));
    vi.advanceTimersByTime(BURST_FLUSH_LIMIT_MS - 1);
    expect(ran).toEqual([1]);
    vi.advanceTimersByTime(1);
    expect(ran).toEqual([1, 2]);
  });

  test("a closed queue drops what waits and runs nothing more", () => {
    const queue = burstQueue();
    const { ran, task } = recorder();
    queue.run(task(1));
    queue.run(task(2));
    queue.close();
    queue.run(task(3));
    vi.advanceTimersToNextFrame();
    vi.advanceTimersByTime(BURST_FLUSH_LIMIT_MS);
    expect(ran).toEqual([1]);
  });
});
