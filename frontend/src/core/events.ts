// The events between the core and the page: every name with its payload's type, and `listen` and
// `emit` typed by them, so a name outside the tables or a payload read as the wrong type fails to
// compile. The core's names live in src/common/page_events.hpp, and a test of the core holds the
// tables below against them. Keep the layout `"name": PayloadType;`.

import type { BeeConfig, BeeStatus, QuabConfig } from "../types/quab";
import { emit as emitEvent, listen as listenEvent, type EventCallback, type UnlistenFn } from "./bridge";

/** A bee's running token totals, never a difference. */
export interface TokenEntry {
  inputTokens: number;
  outputTokens: number;
  cacheReadTokens: number;
  cacheCreationTokens: number;
  totalCostUsd: number;
}

export interface TokenRecord extends TokenEntry {
  beeId: string;
}

/** The agent bees whose session logs brought news; the others keep their figures. */
export interface TokensUpdate {
  tokens: TokenRecord[];
}

export interface ProcessMetrics {
  beeId: string;
  pid: number;
  cpuPercent: number;
  memoryBytes: number;
}

/** Every running bee's figures. */
export interface MetricsUpdate {
  processes: ProcessMetrics[];
}

export interface StatusReport {
  beeId: string;
  status: BeeStatus;
  exitCode: number | null;
}

/** A crashed bee is due for its automatic restart. */
export interface AutoRestart {
  beeId: string;
  name: string;
  config: BeeConfig;
}

/** A bee the queen started, as the page places and lists it. */
export interface QueenBeeSpawned {
  beeId: string;
  name: string;
  command: string;
  workingDir?: string | null;
  status?: string | null;
  pid?: number | null;
  type?: string | null;
  parentBeeId?: string | null;
}

/** The bee the queen ended, or the one that became an orchestrator. */
export interface QueenBeeRef {
  beeId: string;
}

/** A notice a hook script asks for; the page shows whatever parts arrive. */
export interface HookNotice {
  title?: string;
  body?: string;
}

/** A notice the queen asks for. */
export interface QueenNotice {
  title: string;
  body: string;
}

/** The name a hook script gives the session of a folder. */
export interface HookRename {
  cwd: string;
  name: string;
}

/** The queen server's registrations of this start have been written (or failed). */
export interface McpRegistered {
  port: number;
}

/** Files dropped on the window, as absolute paths in drop order. */
export interface FileDrop {
  paths: string[];
}

/** The events the core sends under one name. */
export interface CoreEvents {
  "config:reloaded": QuabConfig;
  "hook:notify": HookNotice;
  "hook:rename": HookRename;
  "mcp:registered": McpRegistered;
  "metrics:update": MetricsUpdate;
  "notification:send": QueenNotice;
  "queen:bee-killed": QueenBeeRef;
  "queen:bee-spawned": QueenBeeSpawned;
  "queen:promote-orchestrator": QueenBeeRef;
  "tokens:update": TokensUpdate;
  "window:file-drop": FileDrop;
}

/** The events the core sends for one bee: the prefix, then the bee's id. */
export interface CoreBeeEvents {
  "bee:status:": StatusReport;
  "bee:auto-restart:": AutoRestart;
}

/** The events the page sends for one bee; the core hands them to every listener. */
export interface PageBeeEvents {
  "bee:manual-restart:": null;
}

type BeeEvents = CoreBeeEvents & PageBeeEvents;
type BeeEventPrefix = keyof BeeEvents;

/** A per-bee event's name: its prefix followed by the bee's id. */
export type BeeEventName<P extends BeeEventPrefix = BeeEventPrefix> = `${P}${string}`;
export type EventName = keyof CoreEvents | BeeEventName;

export type EventPayload<N extends EventName> = N extends keyof CoreEvents
  ? CoreEvents[N]
  : { [P in BeeEventPrefix]: N extends BeeEventName<P> ? BeeEvents[P] : never }[BeeEventPrefix];

/** Calls `callback` for every event `name` from the core or the page itself, until unlistened. */
export function listen<N extends EventName>(name: N, callback: EventCallback<EventPayload<N>>): Promise<UnlistenFn> {
  return listenEvent(name, callback);
}

/** Sends one of the page's own events, whose payloads are all null, to every listener. */
export function emit(name: BeeEventName<keyof PageBeeEvents>): Promise<void> {
  return emitEvent(name);
}
