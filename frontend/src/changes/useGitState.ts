// The git state a status bar shows for one project folder: the branch (asked at once and every
// 10 s) and the remote's web page (asked once). Answers for a folder the bar no longer shows
// are dropped; a failed poll keeps what was shown before.

import { useCallback, useEffect, useRef, useState } from "react";
import { git } from "../core";
import { branchStateOf, type BranchState } from "./gitTypes";

export const BRANCH_POLL_MS = 10_000;

interface ForFolder<T> {
  dir: string;
  value: T;
}

export interface GitState {
  branch: BranchState | null;
  remoteUrl: string | null;
  /** Asks for the branch again (after a switch); the last answer to arrive wins. */
  refreshBranch: () => void;
}

/** `dir` is the project folder; an empty one asks nothing. */
export function useGitState(dir: string): GitState {
  const [branch, setBranch] = useState<ForFolder<BranchState | null> | null>(null);
  const [remote, setRemote] = useState<ForFolder<string | null> | null>(null);
  const shownDir = useRef(dir);
  shownDir.current = dir;

  const askBranch = useCallback((folder: string) => {
    git.branch(folder).then(
      (reply) => {
        if (shownDir.current === folder) setBranch({ dir: folder, value: branchStateOf(reply) });
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    if (dir === "") return;
    git.remoteUrl(dir).then(
      (url) => {
        if (shownDir.current !== dir) return;
        setRemote({ dir, value: typeof url === "string" && url !== "" ? url : null });
      },
      () => {},
    );
    askBranch(dir);
    const timer = setInterval(() => askBranch(dir), BRANCH_POLL_MS);
    return () => clearInterval(timer);
  }, [dir, askBranch]);

  const refreshBranch = useCallback(() => {
    if (shownDir.current !== "") askBranch(shownDir.current);
  }, [askBranch]);

  return {
    branch: branch?.dir === dir ? branch.value : null,
    remoteUrl: remote?.dir === dir ? remote.value : null,
    refreshBranch,
  };
}
