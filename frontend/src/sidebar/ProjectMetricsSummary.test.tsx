import { act, render } from "@testing-library/react";
import { Profiler } from "react";
import { makeBee } from "../testing/fixtures";
import { applyMetricsUpdate } from "../stores/metricsStore";
import { ProjectMetricsSummary } from "./ProjectMetricsSummary";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

// Every bee's figures arrive about once a second; a header must not redraw for digits it hides.
test("redraws only when a rounded figure changes", () => {
  const bees = [makeBee("p/a", { status: "running" }), makeBee("p/b")];
  let renders = 0;
  const { container } = render(
    <Profiler id="summary" onRender={() => renders++}>
      <ProjectMetricsSummary projectBees={bees} />
    </Profiler>,
  );
  const update = (cpuPercent: number, memoryBytes: number) =>
    act(() => applyMetricsUpdate({ processes: [{ beeId: "p/a", pid: 1, cpuPercent, memoryBytes }] }));

  update(2.01, 10240);
  expect(container.textContent).toBe("2.0% · 10KB · 1/2");
  const afterFirst = renders;
  update(2.04, 10300);
  expect(renders).toBe(afterFirst);
  update(2.06, 10300);
  expect(renders).toBe(afterFirst + 1);
  expect(container.textContent).toBe("2.1% · 10KB · 1/2");
});
