// The one sequence every editor of a project file uses: the store takes the new config first, then
// the whole file is rewritten from it. A failed write is ignored; the file keeps its old content.

import { projectFiles } from "../core";
import { useProjectStore } from "../stores/projectStore";
import type { QuabConfig } from "../types/quab";
import { serializeQuabYaml } from "./quabYaml";

export async function writeProjectConfig(projectId: string, config: QuabConfig): Promise<void> {
  const project = useProjectStore.getState().projects.get(projectId);
  useProjectStore.getState().updateProjectConfig(projectId, config);
  // The synthetic Queen project has no file to write.
  if (!project || project.configPath === "") return;
  // The store holds the change either way; a failed write shows at the next load.
  await projectFiles.create(project.configPath, serializeQuabYaml(config)).catch(() => {});
}
