// The project header's figures: summed CPU and memory of its bees, then running/total. The sums
// are selected as one rounded text, so the header re-renders only when a shown digit changes.

import type { BeeRecord } from "../stores/beeStore";
import { useMetricsStore } from "../stores/metricsStore";
import { useSettingsStore } from "../stores/settingsStore";
import { projectSums, projectSummaryText } from "./metrics";

export function ProjectMetricsSummary({ projectBees }: { projectBees: BeeRecord[] }) {
  const ids = projectBees.map((b) => b.id);
  const key = useMetricsStore((s) => {
    const sums = projectSums(s.metrics, ids);
    return `${sums.cpuTenths}:${sums.kib}`;
  });
  const cpuThreshold = useSettingsStore((s) => s.projectCpuThreshold);
  const memThreshold = useSettingsStore((s) => s.projectMemThreshold);
  const [cpuTenths, kib] = key.split(":").map(Number);
  const running = projectBees.filter((b) => b.status === "running").length;
  return (
    <span className="quab-project-summary">
      {projectSummaryText({
        sums: { cpuTenths, kib },
        cpuThreshold,
        memThreshold,
        running,
        total: projectBees.length,
      })}
    </span>
  );
}
