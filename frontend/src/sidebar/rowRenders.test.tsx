// Each bee row renders again only for its own changes: a figures event lists every running bee,
// and a row that rendered for its neighbours' figures would make every event cost the page in
// proportion to all its bees. Rows are counted by their figures, which every render of a running
// row works out.
import { act, render } from "@testing-library/react";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { TabBar } from "../app/TabBar";
import { WINDOWED_FROM } from "../components/windowing";
import { applyMetricsUpdate, useMetricsStore } from "../stores/metricsStore";
import { useBeeStore } from "../stores/beeStore";
import { applyTokensUpdate, useTokenStore } from "../stores/tokenStore";
import { fakeIpc } from "../testing/fakeIpc";
import { processBadge } from "./metrics";
import { Sidebar } from "./Sidebar";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);
vi.mock("./metrics", async (original) => {
  const real = await original<typeof import("./metrics")>();
  return { ...real, processBadge: vi.fn(real.processBadge) };
});

const rowRenders = vi.mocked(processBadge);
const ids = (count: number) => Array.from({ length: count }, (_, i) => `p/bee-${i}`);
const metricsOf = (beeIds: string[], changed?: string) => ({
  processes: beeIds.map((beeId, i) => ({
    beeId,
    pid: 100 + i,
    cpuPercent: beeId === changed ? 50 : 1,
    memoryBytes: 1 << 20,
  })),
});
const tokensOf = (beeIds: string[], changed?: string) => ({
  tokens: beeIds.map((beeId) => ({
    beeId,
    inputTokens: beeId === changed ? 900 : 10,
    outputTokens: 5,
    cacheReadTokens: 0,
    cacheCreationTokens: 0,
    totalCostUsd: 0,
  })),
});

function seedRunning(count: number) {
  const beeIds = ids(count);
  seedStores(
    [makeProject("p")],
    beeIds.map((id) => makeBee(id, { status: "running", type: "agent", command: "claude" })),
  );
  act(() => {
    applyMetricsUpdate(metricsOf(beeIds));
    applyTokensUpdate(tokensOf(beeIds));
  });
  return beeIds;
}

beforeEach(() => {
  fakeIpc.reset();
  useMetricsStore.setState({ metrics: new Map() });
  useTokenStore.setState({ tokens: new Map() });
});

describe("bee rows", () => {
  test.each([
    ["a metrics event for every bee, one bee's CPU changed", (b: string[]) => applyMetricsUpdate(metricsOf(b, b[3]))],
    ["a tokens event for every bee, one bee's tokens changed", (b: string[]) => applyTokensUpdate(tokensOf(b, b[3]))],
    ["one bee renamed", (b: string[]) => useBeeStore.getState().renameBee(b[3], "renamed")],
  ])("%s: one row renders again", (_, change) => {
    const beeIds = seedRunning(20);
    render(<Sidebar />);
    rowRenders.mockClear();
    act(() => change(beeIds));
    expect(rowRenders).toHaveBeenCalledTimes(1);
    expect(rowRenders.mock.calls[0][0]?.beeId).toBe(beeIds[3]);
  });

  test("an event that changes no figure renders no row", () => {
    const beeIds = seedRunning(20);
    render(<Sidebar />);
    rowRenders.mockClear();
    act(() => {
      applyMetricsUpdate(metricsOf(beeIds));
      applyTokensUpdate(tokensOf(beeIds));
    });
    expect(rowRenders).not.toHaveBeenCalled();
  });

  test("a long list draws a window of rows, and a new bee renders none of the others", () => {
    const count = WINDOWED_FROM * 5;
    const beeIds = seedRunning(count);
    const { container } = render(
      <>
        <Sidebar />
        <TabBar />
      </>,
    );
    const drawn = container.querySelectorAll(".quab-bee-row").length;
    expect(drawn).toBeGreaterThan(0);
    expect(drawn).toBeLessThan(WINDOWED_FROM);
    expect(container.querySelector(".quab-bee-rows")?.getAttribute("data-rows")).toBe(String(count));
    expect(container.querySelectorAll("[role=tab]").length).toBeLessThan(WINDOWED_FROM);
    rowRenders.mockClear();
    act(() =>
      useBeeStore.getState().addBee(makeBee("p/late", { status: "running", type: "agent", command: "claude" })),
    );
    expect(rowRenders).not.toHaveBeenCalled();
    act(() => applyMetricsUpdate(metricsOf(beeIds, beeIds[0])));
    expect(rowRenders).toHaveBeenCalledTimes(1);
  });
});
