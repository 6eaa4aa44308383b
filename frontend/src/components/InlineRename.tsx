// An in-place name editor: it takes focus with its text selected; Enter or leaving commits a
// trimmed, non-empty, changed name; Escape gives the old name back.

import { useEffect, useRef, useState } from "react";

export interface InlineRenameProps {
  name: string;
  onCommit: (name: string) => void;
  onDone: () => void;
  className?: string;
}

export function InlineRename({ name, onCommit, onDone, className }: InlineRenameProps) {
  const [text, setText] = useState(name);
  const input = useRef<HTMLInputElement>(null);
  // Enter commits and then the input loses focus; the blur must not commit a second time.
  const finished = useRef(false);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const finish = (commit: boolean) => {
    if (finished.current) return;
    finished.current = true;
    const trimmed = text.trim();
    if (commit && trimmed !== "" && trimmed !== name) onCommit(trimmed);
    onDone();
  };

  return (
    <input
      ref={input}
      className={className}
      value={text}
      aria-label={name}
      onChange={(e) => setText(e.target.value)}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") finish(true);
        else if (e.key === "Escape") finish(false);
      }}
      onBlur={() => finish(true)}
    />
  );
}
