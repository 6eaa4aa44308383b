// The set-up dialog's work apart from the form: proposals from the detected stack, the project's
// images, whether a quab.yml is already there, and the config that Create writes.

import { files, projectFiles } from "../core";
import type { BeeConfig, QuabConfig } from "../types/quab";

export type ProposalType = "command" | "agent";

export interface Proposal {
  /** Identity of the row while the form is open; never written. */
  key: number;
  name: string;
  command: string;
  type: ProposalType;
  autoStart: boolean;
}

export interface FoundImage {
  /** Relative to the project folder, as the listing returns it. */
  path: string;
  /** Data URL of the image. */
  src: string;
}

export interface SetupDetection {
  displayName: string;
  proposals: Omit<Proposal, "key">[];
  images: FoundImage[];
}

/** The text after the last "/" of the folder, or the whole folder when it has none. */
export function folderDisplayName(dir: string): string {
  return dir.slice(dir.lastIndexOf("/") + 1);
}

/**
 * Detected stack and images, looked up independently. When either lookup fails the display name
 * falls back to the folder's name; proposals already found stay.
 */
export async function detectSetup(dir: string): Promise<SetupDetection> {
  const result: SetupDetection = { displayName: "", proposals: [], images: [] };
  let failed = false;
  try {
    const stack = await projectFiles.detectStack(dir);
    result.displayName = stack.name;
    result.proposals = stack.bees.map((bee) => ({
      name: bee.name,
      command: bee.command,
      type: bee.type === "agent" ? "agent" : "command",
      autoStart: true,
    }));
  } catch {
    failed = true;
  }
  try {
    const paths = await projectFiles.listImages(dir);
    const read = await Promise.all(
      paths.map((path) =>
        files.readImage(`${dir}/${path}`).then(
          (src): FoundImage => ({ path, src }),
          () => null,
        ),
      ),
    );
    result.images = read.filter((image): image is FoundImage => image !== null);
  } catch {
    failed = true;
  }
  if (failed) result.displayName = folderDisplayName(dir);
  return result;
}

/** What is at the folder's quab.yml path before Create writes it. */
export type ExistingConfig = { kind: "none" } | { kind: "loads" } | { kind: "broken"; message: string };

// The core reports a missing file as a read failure ending in the system's error number, which,
// unlike its text, does not change with the language: ENOENT is 2. Anything else (a parse error,
// no access, bytes that are not UTF-8) means a file that Create would replace.
const MISSING_FILE = /Failed to read .*\(os error 2\)$/;

// The bridge rejects with the core's error text itself.
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export async function probeExistingConfig(configPath: string): Promise<ExistingConfig> {
  try {
    await projectFiles.load(configPath);
    return { kind: "loads" };
  } catch (e) {
    const message = errorText(e);
    return MISSING_FILE.test(message) ? { kind: "none" } : { kind: "broken", message };
  }
}

/**
 * The config Create writes: every proposal with a name and a command, under its trimmed name,
 * in list order; a later proposal with the same name replaces an earlier one.
 */
export function buildSetupConfig(displayName: string, icon: string | null, proposals: readonly Proposal[]): QuabConfig {
  // A Map, so that a name like "__proto__" is a key like any other.
  const bees = new Map<string, BeeConfig>();
  for (const proposal of proposals) {
    const name = proposal.name.trim();
    const command = proposal.command.trim();
    if (name === "" || command === "") continue;
    const entry: BeeConfig = { command };
    if (proposal.autoStart) entry.auto_start = true;
    if (proposal.type === "agent") entry.type = "agent";
    bees.set(name, entry);
  }
  const config: QuabConfig = { name: displayName.trim(), bees: Object.fromEntries(bees) };
  if (icon) config.icon = icon;
  return config;
}
