// The drop-down of editors for the page's "Open in editor" button. The choice is the view's own:
// it is stored nowhere and passed to the core unchanged as the editor's name.

import { useEffect, useRef, useState } from "react";
import { CheckIcon, ChevronDownIcon } from "../components/icons";

export const EDITORS = ["VS Code", "Cursor", "Zed", "PhpStorm", "WebStorm", "Sublime Text", "Fleet"] as const;
export const DEFAULT_EDITOR = "Cursor";

export function EditorPicker(p: { value: string; onChange: (editor: string) => void }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const closeOutside = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    const closeOnEscape = (e: KeyboardEvent) => e.key === "Escape" && setOpen(false);
    document.addEventListener("mousedown", closeOutside);
    document.addEventListener("keydown", closeOnEscape);
    return () => {
      document.removeEventListener("mousedown", closeOutside);
      document.removeEventListener("keydown", closeOnEscape);
    };
  }, [open]);

  return (
    <div className="quab-ps-dropdown" ref={root}>
      <button
        type="button"
        className="quab-ps-button quab-ps-dropdown-button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <span>{p.value}</span>
        <ChevronDownIcon size={12} />
      </button>
      {open && (
        <div className="quab-ps-dropdown-list" role="listbox">
          {EDITORS.map((editor) => (
            <div
              key={editor}
              role="option"
              aria-selected={editor === p.value}
              className="quab-ps-dropdown-option"
              onClick={() => {
                p.onChange(editor);
                setOpen(false);
              }}
            >
              <span className="quab-ps-dropdown-mark">{editor === p.value && <CheckIcon size={12} />}</span>
              {editor}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
