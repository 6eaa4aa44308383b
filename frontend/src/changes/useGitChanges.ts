// Loading a project's uncommitted changes for the changes panel. Only the latest request's
// answer counts, so a slow answer to an earlier refresh cannot overwrite a newer one. A
// project without a folder asks nothing and stays in the loading state.

import { useCallback, useEffect, useRef, useState } from "react";
import { git } from "../core";
import { errorText, type GitChanges } from "./gitTypes";

export interface GitChangesState {
  changes: GitChanges | null;
  loading: boolean;
  error: string | null;
  selectedPath: string | null;
  select: (path: string) => void;
  refresh: () => void;
}

function normalised(reply: GitChanges): GitChanges {
  const files = Array.isArray(reply?.files) ? reply.files : [];
  return {
    files,
    diff: typeof reply?.diff === "string" ? reply.diff : "",
    totalInsertions: reply?.totalInsertions ?? 0,
    totalDeletions: reply?.totalDeletions ?? 0,
    hasChanges: reply?.hasChanges === true,
  };
}

export function useGitChanges(dir: string): GitChangesState {
  const [changes, setChanges] = useState<GitChanges | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [selectedPath, setSelectedPath] = useState<string | null>(null);
  const latest = useRef(0);

  const refresh = useCallback(() => {
    if (dir === "") return;
    const request = ++latest.current;
    setLoading(true);
    setError(null);
    git
      .changes(dir)
      .then(
        (reply) => {
          if (request !== latest.current) return;
          const next = normalised(reply);
          setChanges(next);
          setSelectedPath((previous) => previous ?? next.files[0]?.path ?? null);
        },
        (e: unknown) => {
          if (request === latest.current) setError(errorText(e));
        },
      )
      .finally(() => {
        if (request === latest.current) setLoading(false);
      });
  }, [dir]);

  useEffect(refresh, [refresh]);

  return { changes, loading, error, selectedPath, select: setSelectedPath, refresh };
}
