// Which terminal views the App keeps mounted and the configuration each one gets.

import { findBeeEntry } from "../project/beeEntry";
import type { BeeRecord } from "../stores/beeStore";
import type { ProjectRecord } from "../stores/projectStore";
import type { BeeConfig } from "../types/quab";

export interface BeeWorld {
  bees: Map<string, BeeRecord>;
  projects: Map<string, ProjectRecord>;
  activeBeeId: string | null;
  /** Bees whose start waits for their view. */
  startsWaiting?: { has(id: string): boolean };
  /** Bees the user stopped: they do not restart by themselves until started again. */
  autoRestartHeld?: ReadonlySet<string>;
}

function configEntry(bee: BeeRecord, project: ProjectRecord | undefined): BeeConfig | undefined {
  return findBeeEntry(bee, project?.config.bees)?.entry;
}

/** The configuration handed to a bee's view, or null when it gets no view. */
export function terminalConfigFor(id: string, world: BeeWorld): BeeConfig | null {
  const bee = world.bees.get(id);
  if (!bee) return null;
  return viewConfigOf(bee, world.projects.get(bee.projectId), world.autoRestartHeld?.has(id) === true);
}

/** The configuration of the bee's view from its record, its project and whether its restarts are held. */
export function viewConfigOf(bee: BeeRecord, project: ProjectRecord | undefined, held: boolean): BeeConfig | null {
  const plain = (workingDir: string | null): BeeConfig => ({
    command: bee.command,
    ...(workingDir !== null ? { working_dir: workingDir } : {}),
    auto_start: false,
    auto_restart: false,
    env: {},
  });
  if (bee.type === "terminal") return plain(bee.workingDir);
  if (!project) return null;
  const entry = configEntry(bee, project);
  if (entry)
    return { ...entry, working_dir: entry.working_dir || project.path, ...(held ? { auto_restart: false } : {}) };
  return plain(bee.workingDir ?? project.path);
}

/**
 * The next set of mounted views: the previous ones that still exist, the active bee, and every
 * bee that is to start by itself, is waiting to be started or already runs. The set never
 * shrinks for a bee that stays.
 */
export function nextMountedTerminals(previous: readonly string[], world: BeeWorld): string[] {
  const mounted = new Set(previous.filter((id) => world.bees.has(id)));
  if (world.activeBeeId !== null && world.bees.has(world.activeBeeId)) mounted.add(world.activeBeeId);
  for (const bee of world.bees.values()) {
    if (mounted.has(bee.id)) continue;
    const entry = configEntry(bee, world.projects.get(bee.projectId));
    const waiting = world.startsWaiting?.has(bee.id) === true;
    if (entry?.auto_start === true || waiting || bee.status === "running") mounted.add(bee.id);
  }
  return [...mounted];
}
