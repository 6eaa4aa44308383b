// The project and workspace dialogs, each drawn while its UI-store field says so. The App root
// mounts this once; everything that opens a dialog only sets the field.

import { openAndShowProject } from "../project/openProject";
import { useProjectStore } from "../stores/projectStore";
import { useUIStore } from "../stores/uiStore";
import { AddCommandDialog } from "./AddCommandDialog";
import { SetupProjectDialog } from "./SetupProjectDialog";
import { WorkspaceManageDialog } from "./WorkspaceManageDialog";
import { WorkspaceOnboarding } from "./WorkspaceOnboarding";

export function DialogLayer() {
  const addCommand = useUIStore((s) => s.addCommandModal);
  const setupDir = useUIStore((s) => s.setupProjectDir);
  const onboarding = useUIStore((s) => s.workspaceOnboardingOpen);
  const addProject = useProjectStore((s) => (addCommand === null ? undefined : s.projects.get(addCommand.projectId)));
  const ui = useUIStore.getState();

  return (
    <>
      {addCommand !== null && addProject !== undefined && (
        <AddCommandDialog
          key={`${addCommand.projectId}:${addCommand.type}`}
          project={addProject}
          type={addCommand.type}
          onClose={ui.closeAddCommand}
        />
      )}
      {onboarding && <WorkspaceOnboarding />}
      <WorkspaceManageDialog />
      {setupDir !== null && (
        <SetupProjectDialog
          key={setupDir}
          projectDir={setupDir}
          onComplete={(configPath) => {
            ui.closeSetupProject();
            void openAndShowProject(configPath);
          }}
          onCancel={ui.closeSetupProject}
        />
      )}
    </>
  );
}
