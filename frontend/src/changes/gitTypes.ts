// The replies of the git commands as the page receives them, and the branch state a status bar
// keeps from them.

export interface GitBranchReply {
  branch: string;
  dirty: boolean;
  /** Absent when git cannot name the current branch. */
  hasUpstream?: boolean;
}

export interface GitBranchesReply {
  branches: string[];
  current: string;
}

export type GitFileStatus = "added" | "modified" | "deleted" | "renamed" | "untracked";

export interface GitFileChange {
  path: string;
  /** One of `GitFileStatus`; kept as a string so an unexpected word still shows. */
  status: string;
  insertions: number;
  deletions: number;
}

export interface GitChanges {
  files: GitFileChange[];
  diff: string;
  totalInsertions: number;
  totalDeletions: number;
  hasChanges: boolean;
}

export interface BranchState {
  name: string;
  dirty: boolean;
  hasUpstream: boolean;
}

/** An empty branch name means there is nothing to show. */
export function branchStateOf(reply: GitBranchReply): BranchState | null {
  if (!reply || typeof reply.branch !== "string" || reply.branch === "") return null;
  return { name: reply.branch, dirty: reply.dirty === true, hasUpstream: reply.hasUpstream === true };
}

export { errorText } from "../core/errorText";

/**
 * What the switcher shows of a refused checkout: git's own words, without the core's prefixes
 * ("PTY error: Failed to switch branch: ") and git's leading "error:".
 */
export function switchErrorText(text: string): string {
  return text.replace(/^PTY error:\s*Failed to switch branch:\s*/i, "").replace(/^error:\s*/i, "");
}
