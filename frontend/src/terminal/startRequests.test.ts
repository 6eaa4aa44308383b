import { beginListening, cancelStart, START_WAIT_MS, startBee, useStartRequests } from "./startRequests";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  vi.useFakeTimers();
  useStartRequests.setState({ waiting: new Map(), listening: new Set() });
});
afterEach(() => vi.useRealTimers());

const waiting = (id: string) => useStartRequests.getState().waiting.has(id);

describe("a start that waits for its view", () => {
  test("is taken by the view's connection once it listens", () => {
    startBee("p/web");
    expect(waiting("p/web")).toBe(true);
    expect(beginListening("p/web")).toBe(true);
    expect(waiting("p/web")).toBe(false);
  });

  // A start no view takes ends: kept for ever, it would let a view mounted much later spawn a bee
  // nobody asks for any more.
  test("ends when no view takes it in time, and a view mounted later does not start the bee", () => {
    startBee("p/web");
    vi.advanceTimersByTime(START_WAIT_MS - 1);
    expect(waiting("p/web")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(waiting("p/web")).toBe(false);
    expect(beginListening("p/web")).toBe(false);
  });

  test("a start asked again after the first one ended gets its own full wait", () => {
    startBee("p/web");
    cancelStart("p/web");
    vi.advanceTimersByTime(START_WAIT_MS / 2);
    startBee("p/web");
    vi.advanceTimersByTime(START_WAIT_MS / 2);
    expect(waiting("p/web")).toBe(true);
    vi.advanceTimersByTime(START_WAIT_MS / 2);
    expect(waiting("p/web")).toBe(false);
  });
});
