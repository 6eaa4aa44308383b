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
  const plain = (workingDir: string | null): BeeConfig => ({
    command: bee.command,
    ...(workingDir !== null ? { working_dir: workingDir } : {}),
    auto_start: false,
    auto_restart: false,
    env: {},
  });
  if (bee.type === "terminal") return plain(bee.workingDir);
  const project = world.projects.get(bee.projectId);
  if (!project) return null;
  const entry = configEntry(bee, project);
  if (entry) {
    const held = world.autoRestartHeld?.has(id) === true;
    return { ...entry, working_dir: entry.working_dir || project.path, ...(held ? { auto_restart: false } : {}) };
  }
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

interface CachedConfig {
  project: ProjectRecord | undefined;
  held: boolean;
  config: BeeConfig | null;
}

/**
 * `terminalConfigFor` that hands out the same object while the bee's record, its project and its
 * hold stay the same: each mounted view compares its configuration by identity first, so one
 * bee changing does not make every view of a thousand compare theirs by value.
 */
export function makeConfigCache(): (id: string, world: BeeWorld) => BeeConfig | null {
  const cache = new WeakMap<BeeRecord, CachedConfig>();
  return (id, world) => {
    const bee = world.bees.get(id);
    if (!bee) return null;
    const project = world.projects.get(bee.projectId);
    const held = world.autoRestartHeld?.has(id) === true;
    const known = cache.get(bee);
    if (known && known.project === project && known.held === held) return known.config;
    const config = terminalConfigFor(id, world);
    cache.set(bee, { project, held, config });
    return config;
  };
}
