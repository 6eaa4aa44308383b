// The branch button of the status bar and the list of local branches that opens above it. A
// click on another branch checks it out; git's refusal stays readable in the open list.

import { useEffect, useRef, useState } from "react";
import { BranchIcon, CheckIcon, ChevronDownIcon } from "../components/icons";
import { useTranslation } from "../i18n";
import { git } from "../core";
import { Spinner } from "../changes/changesIcons";
import { errorText, switchErrorText, type BranchState, type GitBranchesReply } from "../changes/gitTypes";

interface BranchSwitcherProps {
  dir: string;
  branch: BranchState;
  /** Called after a successful checkout so the bar shows the new branch. */
  onSwitched: () => void;
}

export function BranchSwitcher({ dir, branch, onSwitched }: BranchSwitcherProps) {
  const t = useTranslation();
  const [open, setOpen] = useState(false);
  const [list, setList] = useState<GitBranchesReply>({ branches: [], current: "" });
  const [switching, setSwitching] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const closeOutside = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", closeOutside);
    return () => document.removeEventListener("mousedown", closeOutside);
  }, [open]);

  const showList = () => {
    setError(null);
    git.branches(dir).then(
      (reply) => {
        setList({
          branches: Array.isArray(reply?.branches) ? reply.branches : [],
          current: typeof reply?.current === "string" ? reply.current : "",
        });
        setOpen(true);
      },
      () => {},
    );
  };

  const switchTo = (name: string) => {
    setSwitching(true);
    setError(null);
    git
      .switchBranch(dir, name)
      .then(
        () => {
          onSwitched();
          setOpen(false);
        },
        (e: unknown) => setError(switchErrorText(errorText(e))),
      )
      .finally(() => setSwitching(false));
  };

  return (
    <div ref={root} className="quab-branch-switcher">
      <button type="button" className="quab-status-branch" title={t("branch.switch")} onClick={showList}>
        <BranchIcon size={12} />
        {switching ? (
          <>
            <Spinner size={11} />
            <span>{t("branch.switching")}</span>
          </>
        ) : (
          <span className="quab-status-branch-name">
            {branch.name}
            {branch.dirty && <span className="quab-status-dirty">*</span>}
          </span>
        )}
        <ChevronDownIcon size={10} />
      </button>
      {open && (
        <div className="quab-branch-list" role="listbox" aria-label={t("branch.switch")}>
          <div className="quab-branch-list-heading">{t("branch.switch")}</div>
          {error !== null && (
            <div className="quab-branch-error" role="alert">
              <div className="quab-branch-error-title">{t("branch.switchFailed")}</div>
              <div>{error}</div>
            </div>
          )}
          {list.branches.length === 0 ? (
            <div className="quab-branch-empty">{t("branch.noBranches")}</div>
          ) : (
            list.branches.map((name, i) => {
              const current = name === list.current;
              return (
                <button
                  key={`${i}:${name}`}
                  type="button"
                  role="option"
                  aria-selected={current}
                  className={`quab-branch-row${current ? " quab-branch-row--current" : ""}`}
                  onClick={current ? undefined : () => switchTo(name)}
                >
                  <span className="quab-branch-check">{current && <CheckIcon size={12} />}</span>
                  <span className="quab-branch-row-name">{name}</span>
                  {current && <span className="quab-branch-current">({t("branch.current")})</span>}
                </button>
              );
            })
          )}
        </div>
      )}
    </div>
  );
}
