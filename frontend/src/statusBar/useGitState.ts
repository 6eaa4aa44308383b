// The git state a status bar shows for one project folder: the branch (asked when the bar is
// shown and every 10 s while it stays shown) and the remote's web page (asked once, the first time
// the bar is shown). A hidden bar asks nothing: with a view mounted per bee, polling bars nobody
// sees would keep git running for all of them. Answers for a folder the bar no longer shows are
// dropped; a failed poll keeps what was shown before.

import { useCallback, useEffect, useRef, useState } from "react";
import { git } from "../core";
import { branchStateOf, type BranchState } from "../changes/gitTypes";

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

function sameBranch(a: BranchState | null, b: BranchState | null): boolean {
  if (a === null || b === null) return a === b;
  return a.name === b.name && a.dirty === b.dirty && a.hasUpstream === b.hasUpstream;
}

/** `dir` is the project folder; an empty one asks nothing, and neither does a hidden bar. */
export function useGitState(dir: string, isVisible: boolean): GitState {
  const [branch, setBranch] = useState<ForFolder<BranchState | null> | null>(null);
  const [remote, setRemote] = useState<ForFolder<string | null> | null>(null);
  const shownDir = useRef(dir);
  shownDir.current = dir;
  const remoteAskedFor = useRef<string | null>(null);

  const askBranch = useCallback((folder: string) => {
    git.branch(folder).then(
      (reply) => {
        if (shownDir.current !== folder) return;
        const value = branchStateOf(reply);
        // An unchanged answer keeps the state as it is, so a poll re-renders nothing.
        setBranch((previous) =>
          previous?.dir === folder && sameBranch(previous.value, value) ? previous : { dir: folder, value },
        );
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    if (dir === "" || !isVisible) return;
    if (remoteAskedFor.current !== dir) {
      remoteAskedFor.current = dir;
      git.remoteUrl(dir).then(
        (url) => {
          if (shownDir.current !== dir) return;
          setRemote({ dir, value: typeof url === "string" && url !== "" ? url : null });
        },
        () => {},
      );
    }
    askBranch(dir);
    const timer = setInterval(() => askBranch(dir), BRANCH_POLL_MS);
    return () => clearInterval(timer);
  }, [dir, isVisible, askBranch]);

  const refreshBranch = useCallback(() => {
    if (shownDir.current !== "") askBranch(shownDir.current);
  }, [askBranch]);

  return {
    branch: branch?.dir === dir ? branch.value : null,
    remoteUrl: remote?.dir === dir ? remote.value : null,
    refreshBranch,
  };
}
