// The left column of the changes panel: one row per changed file with its status icon, name,
// folder and line counts, or the state of the request when there is nothing to list.

import type { ComponentType } from "react";
import { FileTextIcon, type IconProps } from "../components/icons";
import { useTranslation } from "../i18n";
import { FileCogIcon, FileCrossIcon, FilePenIcon, FilePlusIcon, Spinner } from "./changesIcons";
import { splitPath } from "./diffText";
import type { GitChanges, GitFileChange } from "./gitTypes";

const STATUS_ICONS: Record<string, ComponentType<IconProps>> = {
  added: FilePlusIcon,
  untracked: FilePlusIcon,
  modified: FilePenIcon,
  deleted: FileCrossIcon,
  renamed: FileCogIcon,
};

/** The word on a file's badge; an untracked file is "new". */
export function statusWord(status: string): string {
  return status === "untracked" ? "new" : status;
}

function FileRow({ file, selected, onSelect }: { file: GitFileChange; selected: boolean; onSelect: () => void }) {
  const Icon = STATUS_ICONS[file.status] ?? FileTextIcon;
  const { name, folder } = splitPath(file.path);
  return (
    <button
      type="button"
      className={`quab-change-row${selected ? " quab-change-row--selected" : ""}`}
      aria-pressed={selected}
      title={file.path}
      onClick={onSelect}
    >
      <span className={`quab-change-icon quab-change--${file.status}`}>
        <Icon size={14} />
      </span>
      <span className="quab-change-names">
        <span className="quab-change-name">{name}</span>
        <span className="quab-change-folder">{folder}</span>
      </span>
      <span className="quab-change-counts">
        {file.insertions > 0 && <span className="quab-plus">+{file.insertions}</span>}
        {file.deletions > 0 && <span className="quab-minus">-{file.deletions}</span>}
        {file.insertions === 0 && file.deletions === 0 && (
          <span className={`quab-change-badge quab-change--${file.status}`}>{statusWord(file.status)}</span>
        )}
      </span>
    </button>
  );
}

interface ChangesFileListProps {
  changes: GitChanges | null;
  loading: boolean;
  error: string | null;
  selectedPath: string | null;
  onSelect: (path: string) => void;
}

export function ChangesFileList({ changes, loading, error, selectedPath, onSelect }: ChangesFileListProps) {
  const t = useTranslation();
  let body;
  if (loading && !changes) {
    body = (
      <div className="quab-changes-note">
        <Spinner size={18} />
      </div>
    );
  } else if (error !== null) {
    body = <div className="quab-changes-note quab-changes-error">{error}</div>;
  } else if (!changes || !changes.hasChanges) {
    body = <div className="quab-changes-note">{t("changes.noChanges")}</div>;
  } else {
    body = changes.files.map((file, i) => (
      <FileRow
        key={`${i}:${file.path}`}
        file={file}
        selected={file.path === selectedPath}
        onSelect={() => onSelect(file.path)}
      />
    ));
  }
  return <div className="quab-changes-files">{body}</div>;
}
