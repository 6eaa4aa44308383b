// Records shared with the core: a bee's configuration and a project file as the project-file
// commands return them (snake-case keys, as in quab.yml).

export type BeeStatus = "running" | "stopped" | "crashed";

export interface BeeConfig {
  command: string;
  working_dir?: string | null;
  auto_start?: boolean;
  auto_restart?: boolean;
  restart_when_changed?: string[];
  env?: Record<string, string>;
  group?: string | null;
  type?: string;
}

export interface QuabConfig {
  name?: string | null;
  icon?: string | null;
  bees: Record<string, BeeConfig>;
  /**
   * The bees' names in the file's order, as the core sends them: an object lists names that look
   * like numbers ("2", "10") first, whatever order the file gave them.
   */
  bee_order?: string[];
}
