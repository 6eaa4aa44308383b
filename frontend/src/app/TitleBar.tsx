// The 30 px strip above everything: the window's drag region, with the window title centred.
// A press drags the window and a double click maximises it, as a native title bar would.

import { nativeWindow } from "../core";

export function TitleBar({ title }: { title: string }) {
  return (
    <div
      className="quab-titlebar"
      data-drag-region=""
      onMouseDown={(e) => {
        if (e.button === 0 && e.detail === 1) nativeWindow.startDragging();
      }}
      onDoubleClick={nativeWindow.toggleMaximize}
    >
      <span className="quab-titlebar-title">{title}</span>
    </div>
  );
}
