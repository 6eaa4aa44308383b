// The ids the page gives projects and bees. The core uses a bee's id in event names, which accept
// only letters, digits and "-", "/", "_", ":", so every id is built from those characters alone.

const ID_CHAR = /[A-Za-z0-9\-/_:]/;

/** Replaces each character outside letters, digits, "-", "/", "_" and ":" by "_" (one for one). */
export function sanitizeId(text: string): string {
  let out = "";
  // By code point, so an emoji is one character and gives one "_".
  for (const ch of text) out += ID_CHAR.test(ch) ? ch : "_";
  return out;
}

const CONFIG_SUFFIX = "/quab.yml";

/** The folder of a project file: the path without a trailing "/quab.yml"; "." when nothing is left. */
export function projectFolderOf(configPath: string): string {
  const folder = configPath.endsWith(CONFIG_SUFFIX) ? configPath.slice(0, -CONFIG_SUFFIX.length) : configPath;
  return folder === "" ? "." : folder;
}

export function configPathOf(folder: string): string {
  return `${folder}/quab.yml`;
}

export function projectIdOf(folder: string): string {
  return sanitizeId(folder);
}

export function configuredBeeId(projectId: string, beeName: string): string {
  return `${projectId}/${sanitizeId(beeName)}`;
}

export function terminalBeeId(projectId: string, n: number): string {
  return `${projectId}/terminal-${n}`;
}

export function terminalName(n: number): string {
  return `Terminal ${n}`;
}

/**
 * The ids of a project's configured bees, in the file's order. Two names that sanitise alike
 * ("web server" and "web_server") would share one id, and spawning one would then kill the other;
 * so a later one gets the first free "-2", "-3"... suffix.
 */
export function configuredBeeIds(projectId: string, beeNames: string[]): string[] {
  const plain = beeNames.map((name) => configuredBeeId(projectId, name));
  // Suffixes must not take an id that a later name owns outright.
  const taken = new Set<string>();
  const owned = new Set(plain);
  return plain.map((id) => {
    let chosen = id;
    for (let n = 2; taken.has(chosen) || (chosen !== id && owned.has(chosen)); n++) {
      chosen = `${id}-${n}`;
    }
    taken.add(chosen);
    return chosen;
  });
}
