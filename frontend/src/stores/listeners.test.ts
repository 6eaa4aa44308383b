import { eventually } from "../testing/eventually";

const ipc = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn(), emit: vi.fn() }));
vi.mock("../core/bridge", () => ({ ...ipc, Channel: class {} }));

type Handler = (e: { payload: unknown }) => void;
const handlers = new Map<string, Handler[]>();

beforeEach(() => {
  vi.resetModules();
  handlers.clear();
  ipc.listen.mockReset().mockImplementation(async (event: string, handler: Handler) => {
    handlers.set(event, [...(handlers.get(event) ?? []), handler]);
    return () => {};
  });
});

const fire = (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h({ payload }));
const metric = (beeId: string, cpuPercent: number) => ({ beeId, pid: 1, cpuPercent, memoryBytes: 2048 });
const tokens = (beeId: string, inputTokens: number) => ({
  beeId,
  inputTokens,
  outputTokens: 2,
  cacheReadTokens: 3,
  cacheCreationTokens: 4,
  totalCostUsd: 0.5,
});

test("the metrics listener registers once and keeps every bee's last entry", async () => {
  const { startMetricsListener, useMetricsStore } = await import("./metricsStore");
  startMetricsListener();
  startMetricsListener();
  await eventually(() => expect(handlers.get("metrics:update")).toHaveLength(1));

  fire("metrics:update", { processes: [metric("a", 1), metric("b", 2)] });
  fire("metrics:update", { processes: [metric("a", 5)] });
  const m = useMetricsStore.getState().metrics;
  expect([...m.keys()]).toEqual(["a", "b"]);
  expect(m.get("a")!.cpuPercent).toBe(5);
  expect(m.get("b")!.cpuPercent).toBe(2);
});

test("the token listener replaces each listed bee's figures and keeps the others", async () => {
  const { startTokenListener, useTokenStore } = await import("./tokenStore");
  startTokenListener();
  startTokenListener();
  await eventually(() => expect(handlers.get("tokens:update")).toHaveLength(1));

  fire("tokens:update", { tokens: [tokens("a", 10), tokens("b", 20)] });
  const first = useTokenStore.getState().tokens;
  fire("tokens:update", { tokens: [tokens("a", 15)] });
  const t = useTokenStore.getState().tokens;
  expect(t).not.toBe(first);
  expect(t.get("a")).toEqual({
    inputTokens: 15,
    outputTokens: 2,
    cacheReadTokens: 3,
    cacheCreationTokens: 4,
    totalCostUsd: 0.5,
  });
  expect(t.get("b")!.inputTokens).toBe(20);
});

test("a listener that could not be registered can be started again", async () => {
  ipc.listen.mockRejectedValueOnce(new Error("native bridge unavailable"));
  const { startTokenListener } = await import("./tokenStore");
  startTokenListener();
  await eventually(() => expect(ipc.listen).toHaveBeenCalledTimes(1));
  await Promise.resolve();
  startTokenListener();
  await eventually(() => expect(handlers.get("tokens:update")).toHaveLength(1));
});
