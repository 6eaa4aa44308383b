// One typed function per command of the core that the page calls, grouped by area. Argument and
// reply types live here; the compiler holds each argument type to the keys of the command table
// (commandTable.ts), which a test of the core holds to the core's own declarations.

import type { GitBranchesReply, GitBranchReply, GitChanges } from "../changes/gitTypes";
import type { BeeConfig, BeeStatus, QuabConfig } from "../types/quab";
import { type Channel, invoke } from "./bridge";
import type { CommandName, TableKeys } from "./commandTable";
import { keystrokeBytes } from "./keystrokes";

/** A bee's listing record as the spawn and status commands return it. */
export interface BeeInfo {
  id: string;
  name: string;
  command: string;
  workingDir: string | null;
  status: BeeStatus;
  exitCode: number | null;
  pid: number | null;
  group: string | null;
}

/**
 * A bee as the listing gives it to a page that loads while bees run: its type, when its process
 * started (milliseconds since the epoch), whether the queen's bees work for it, and for a bee the
 * queen started, the bee it works for and the project she named.
 */
export interface ListedBee extends BeeInfo {
  type?: string;
  startedAt?: number;
  orchestrator?: boolean;
  parentBeeId?: string | null;
  projectId?: string;
}

/** What the core makes of a folder: a project name and the bees its files suggest. */
export interface DetectedStack {
  name: string;
  bees: { name: string; command: string; type: string }[];
}

export interface McpStatus {
  enabled: boolean;
  port: number;
}

interface Signatures {
  acknowledge_channel: [{ channel: Channel; bytes: number }, null];
  attach_channel: [{ beeId: string; channel: Channel }, number[]];
  check_gitignore_quab: [{ dir: string }, boolean];
  close_channel: [{ channel: Channel }, null];
  filter_channel: [{ channel: Channel; queriesOnly: boolean }, boolean];
  copy_file_to_temp: [{ sourcePath: string }, string];
  copy_image_to_clipboard: [{ path: string }, null];
  create_quab_config: [{ path: string; configYaml: string }, null];
  detect_project_stack: [{ dir: string }, DetectedStack];
  get_bee_status: [{ beeId: string }, BeeInfo];
  get_codex_mcp_status: [Record<never, never>, McpStatus];
  get_gemini_mcp_status: [Record<never, never>, McpStatus];
  get_gemini_telemetry_enabled: [Record<never, never>, boolean];
  get_git_branch: [{ dir: string }, GitBranchReply];
  get_git_branches: [{ dir: string }, GitBranchesReply];
  get_git_changes: [{ dir: string }, GitChanges];
  get_git_remote_url: [{ dir: string }, string];
  get_queen_mcp_status: [Record<never, never>, McpStatus];
  get_user_shell: [Record<never, never>, string];
  kill_bee: [{ beeId: string }, null];
  list_bees: [Record<never, never>, ListedBee[]];
  list_project_images: [{ dir: string }, string[]];
  load_quab_config: [{ path: string }, QuabConfig];
  load_settings: [Record<never, never>, string];
  open_in_editor: [{ path: string; editor: string }, null];
  read_clipboard_image: [Record<never, never>, string];
  read_clipboard_text: [Record<never, never>, string];
  read_image_base64: [{ path: string }, string];
  read_primary_selection: [Record<never, never>, string];
  resize_pty: [{ beeId: string; cols: number; rows: number }, null];
  reveal_in_finder: [{ path: string }, null];
  save_settings: [{ json: string }, null];
  set_claude_hook: [{ enabled: boolean }, null];
  set_codex_mcp: [{ enabled: boolean; port: number }, null];
  set_gemini_mcp: [{ enabled: boolean; port: number }, null];
  set_gemini_telemetry_enabled: [{ enabled: boolean }, null];
  set_gitignore_quab: [{ dir: string; ignore: boolean }, null];
  set_queen_mcp: [{ enabled: boolean; port: number }, null];
  set_token_tracking_enabled: [{ enabled: boolean }, null];
  // A missing configuration goes as null, which the core refuses with its own text. `projectDir` is
  // the folder of the bee's quab.yml, which a relative working folder is taken in; null for none.
  // With a `separator`, a bee whose process ended keeps its output, the separator after it.
  spawn_bee: [
    {
      beeId: string;
      name: string;
      config: BeeConfig | null;
      interactive: boolean;
      channel: Channel;
      projectDir: string | null;
      separator: string | null;
    },
    BeeInfo,
  ];
  switch_git_branch: [{ dir: string; branch: string }, null];
  // The bytes go as a Uint8Array, which the bridge carries as Base64 instead of one number each.
  write_primary_selection: [{ text: string }, null];
  write_pty: [{ beeId: string; data: Uint8Array }, null];
}

type Called = keyof Signatures;
type Args<N extends Called> = Signatures[N][0];
type Reply<N extends Called> = Signatures[N][1];

type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
type Holds<T extends true> = T;
type OutOfStep = {
  [N in Called]: N extends CommandName ? (Same<keyof Args<N>, TableKeys<N>> extends true ? never : N) : N;
}[Called];
/** Fails to compile, naming the command, when a call is not in the table or its keys differ from it. */
export type SignaturesFollowTheTable = Holds<[OutOfStep] extends [never] ? true : OutOfStep>;

// Async, so that a page without the bridge rejects instead of throwing at the caller.
async function call<N extends Called>(command: N, args: Args<N>): Promise<Reply<N>> {
  return invoke<Reply<N>>(command, args);
}

/** The same call for callers that carry on as if it had succeeded; undefined on failure. */
async function quietly<T>(pending: Promise<T>): Promise<T | undefined> {
  try {
    return await pending;
  } catch {
    return undefined;
  }
}

export const bees = {
  spawn: (
    beeId: string,
    name: string,
    config: BeeConfig | null,
    interactive: boolean,
    channel: Channel,
    projectDir: string | null,
    separator: string | null = null,
  ) => call("spawn_bee", { beeId, name, config, interactive, channel, projectDir, separator }),
  kill: (beeId: string) => quietly(call("kill_bee", { beeId })),
  status: (beeId: string) => call("get_bee_status", { beeId }),
  /** Every bee of the core, oldest spawn first. */
  list: () => call("list_bees", {}),
  /** Points the bee's output at `channel`; the reply is the output buffered so far. */
  attach: (beeId: string, channel: Channel) => call("attach_channel", { beeId, channel }),
  /** Raw bytes to the bee's terminal; rejects with the core's text when they cannot be written. */
  write: (beeId: string, bytes: ArrayLike<number>) => call("write_pty", { beeId, data: Uint8Array.from(bytes) }),
  /** Text typed into the bee's terminal, as its keystrokes' bytes; failures are ignored. */
  type: (beeId: string, text: string) =>
    quietly(call("write_pty", { beeId, data: Uint8Array.from(keystrokeBytes(text)) })),
  resize: (beeId: string, cols: number, rows: number) => quietly(call("resize_pty", { beeId, cols, rows })),
};

/** The widget's reports on an output channel it paces; a failed report changes nothing. */
export const channels = {
  /** `bytes` more of the channel's output are parsed; 0 first tells the core the channel is paced. */
  acknowledge: (channel: Channel, bytes: number) => quietly(call("acknowledge_channel", { channel, bytes })),
  /** The widget is done with the channel: the core no longer waits for it. */
  close: (channel: Channel) => quietly(call("close_channel", { channel })),
  /**
   * With `queriesOnly`, only the requests a program waits to have answered reach the channel, and
   * unpaced; without, all output again. Resolves whether output went by unseen meanwhile.
   */
  filter: (channel: Channel, queriesOnly: boolean) => call("filter_channel", { channel, queriesOnly }),
};

export const settingsFile = {
  /** The settings document's text; rejects with the core's text when it cannot be read. */
  load: () => call("load_settings", {}),
  /** Rejects with the core's text when the document cannot be written. */
  save: (json: string) => call("save_settings", { json }),
};

export const projectFiles = {
  load: (path: string) => call("load_quab_config", { path }),
  create: (path: string, configYaml: string) => call("create_quab_config", { path, configYaml }),
  isGitignored: (dir: string) => call("check_gitignore_quab", { dir }),
  setGitignored: (dir: string, ignore: boolean) => call("set_gitignore_quab", { dir, ignore }),
  detectStack: (dir: string) => call("detect_project_stack", { dir }),
  listImages: (dir: string) => call("list_project_images", { dir }),
};

export const git = {
  branch: (dir: string) => call("get_git_branch", { dir }),
  branches: (dir: string) => call("get_git_branches", { dir }),
  switchBranch: (dir: string, branch: string) => call("switch_git_branch", { dir, branch }),
  remoteUrl: (dir: string) => call("get_git_remote_url", { dir }),
  changes: (dir: string) => call("get_git_changes", { dir }),
};

export type McpTarget = "claude" | "codex" | "gemini";

const MCP_STATUS = {
  claude: "get_queen_mcp_status",
  codex: "get_codex_mcp_status",
  gemini: "get_gemini_mcp_status",
} as const;
const MCP_SET = { claude: "set_queen_mcp", codex: "set_codex_mcp", gemini: "set_gemini_mcp" } as const;

export const agentTools = {
  mcpStatus: (target: McpTarget) => call(MCP_STATUS[target], {}),
  setMcp: (target: McpTarget, enabled: boolean, port: number) => call(MCP_SET[target], { enabled, port }),
  setClaudeHook: (enabled: boolean) => call("set_claude_hook", { enabled }),
  geminiTelemetry: () => call("get_gemini_telemetry_enabled", {}),
  setGeminiTelemetry: (enabled: boolean) => quietly(call("set_gemini_telemetry_enabled", { enabled })),
  setTokenTracking: (enabled: boolean) => quietly(call("set_token_tracking_enabled", { enabled })),
};

export const files = {
  /** An image file as a data URL. */
  readImage: (path: string) => call("read_image_base64", { path }),
  copyToTemp: (sourcePath: string) => quietly(call("copy_file_to_temp", { sourcePath })),
  copyImageToClipboard: (path: string) => quietly(call("copy_image_to_clipboard", { path })),
  /** The clipboard's image saved to a file, as its path; empty or undefined when there is none. */
  clipboardImage: () => quietly(call("read_clipboard_image", {})),
  clipboardText: () => quietly(call("read_clipboard_text", {})),
  /** The X PRIMARY selection's text, which a middle click pastes; empty when it holds none. */
  primarySelection: () => quietly(call("read_primary_selection", {})),
  setPrimarySelection: (text: string) => quietly(call("write_primary_selection", { text })),
};

export const desktop = {
  revealInFileManager: (path: string) => quietly(call("reveal_in_finder", { path })),
  openInEditor: (path: string, editor: string) => quietly(call("open_in_editor", { path, editor })),
  userShell: () => call("get_user_shell", {}),
};
