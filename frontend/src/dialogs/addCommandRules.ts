// The rules of adding a command or an agent to a project, apart from the form: how an agent tool
// fills the fields, which name a new bee gets, its id, and the quab.yml entry it is saved as.

import { sanitizeId } from "../project/ids";
import type { AgentTool } from "../stores/settingsStore";
import type { BeeConfig } from "../types/quab";
import type { AddCommandType } from "../stores/uiStore";

/** The tool's command line: its command, then one blank and its default arguments when it has any. */
export function toolCommandLine(tool: AgentTool): string {
  return tool.defaultArgs === "" ? tool.command : `${tool.command} ${tool.defaultArgs}`;
}

export function enabledTools(tools: readonly AgentTool[]): AgentTool[] {
  return tools.filter((tool) => tool.enabled);
}

/**
 * The name a new bee is added under, or "" when it cannot be added. An agent left without a name
 * is named after its program: "claude --model sonnet" gives "Claude".
 */
export function resolveBeeName(type: AddCommandType, name: string, command: string): string {
  const trimmedName = name.trim();
  const trimmedCommand = command.trim();
  if (trimmedCommand === "") return "";
  if (type === "agent" && trimmedName === "") {
    const program = trimmedCommand.split(/\s+/)[0];
    return program.charAt(0).toUpperCase() + program.slice(1);
  }
  return trimmedName;
}

/** `name`, or when the project file already has it, `name` + " n" for the smallest free n from 2. */
export function uniqueBeeName(name: string, existing: Readonly<Record<string, unknown>>): string {
  const taken = (candidate: string) => Object.prototype.hasOwnProperty.call(existing, candidate);
  if (!taken(name)) return name;
  let n = 2;
  while (taken(`${name} ${n}`)) n++;
  return `${name} ${n}`;
}

/**
 * Added bees carry the time in base 36 after their name, so a bee added under the name of one
 * that was removed never meets the old process's events.
 */
export function addedBeeId(projectId: string, name: string, now: number = Date.now()): string {
  return `${projectId}/${sanitizeId(name)}-${now.toString(36)}`;
}

export interface AddCommandFields {
  command: string;
  workingDir: string;
  autoStart: boolean;
  autoRestart: boolean;
}

/** The quab.yml entry of an added bee; an empty working folder writes no key. */
export function beeEntry(type: AddCommandType, fields: AddCommandFields): BeeConfig {
  const entry: BeeConfig = {
    command: fields.command.trim(),
    auto_start: fields.autoStart,
    auto_restart: fields.autoRestart,
  };
  const workingDir = fields.workingDir.trim();
  if (workingDir !== "") entry.working_dir = workingDir;
  if (type === "agent") entry.type = "agent";
  return entry;
}
