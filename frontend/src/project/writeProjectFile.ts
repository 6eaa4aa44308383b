// The one sequence every editor of a project file uses: the store takes the new config first, then
// the whole file is rewritten from it. A failed write is said (the save status holds the core's
// text) and the store keeps the change, which the next write of the project carries again.

import { projectFiles } from "../core";
import { trackSave } from "../stores/saveStatusStore";
import { useProjectStore } from "../stores/projectStore";
import type { QuabConfig } from "../types/quab";
import { serializeQuabYaml } from "./quabYaml";

/** Resolves whether the file was written; never rejects. */
export async function writeProjectConfig(projectId: string, config: QuabConfig): Promise<boolean> {
  const project = useProjectStore.getState().projects.get(projectId);
  useProjectStore.getState().updateProjectConfig(projectId, config);
  // The synthetic Queen project has no file to write.
  if (!project || project.configPath === "") return true;
  return trackSave(projectId, projectFiles.create(project.configPath, serializeQuabYaml(config)));
}
