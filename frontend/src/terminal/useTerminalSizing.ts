// Fitting the widget to its container, telling the pseudo-console its size, and the keyboard
// focus that goes with being shown when the user picked the bee or nothing else holds it. Hidden
// views stay mounted but neither fit, resize nor watch their size; becoming visible catches up.

import { useEffect, useLayoutEffect, type RefObject } from "react";
import { bees } from "../core";
import { takesFocusOnShow, useFocusRequest } from "./focusOnShow";
import { notePaneGrid } from "./paneSize";
import { safeFit, type TerminalWidget } from "./useTerminalWidget";

export const VISIBLE_REFIT_MS = 200;

// The shown widget's grid is every pane's: hidden bees follow it.
function sendSize(beeId: string, widget: TerminalWidget): void {
  void bees.resize(beeId, widget.terminal.cols, widget.terminal.rows);
  notePaneGrid(widget.terminal.cols, widget.terminal.rows);
}

function redraw(widget: TerminalWidget): void {
  safeFit(widget.fit);
  widget.terminal.refresh(0, widget.terminal.rows - 1);
}

export function useTerminalSizing(
  container: RefObject<HTMLDivElement | null>,
  widget: TerminalWidget | null,
  beeId: string,
  isVisible: boolean,
): void {
  // Keys typed right after the user picks a bee belong to it: the shown view takes the focus in
  // the same commit that shows it (or at the pick, when it was shown already), and a view being
  // hidden gives it up, never frames later. Each view follows its own bee's picks alone, so a
  // pick renders the views it shows or hides, not every mounted one.
  const chosen = useFocusRequest((s) => (s.chosen?.beeId === beeId ? s.chosen : null));
  useLayoutEffect(() => {
    if (!widget) return;
    if (isVisible && takesFocusOnShow(beeId)) widget.terminal.focus();
    else if (!isVisible && container.current?.contains(document.activeElement)) widget.terminal.blur();
  }, [container, widget, beeId, isVisible, chosen]);

  useEffect(() => {
    if (!widget || !isVisible) return;
    const frames: number[] = [];
    frames.push(
      requestAnimationFrame(() => {
        safeFit(widget.fit);
        sendSize(beeId, widget);
      }),
    );
    frames.push(requestAnimationFrame(() => frames.push(requestAnimationFrame(() => redraw(widget)))));
    const timer = setTimeout(() => redraw(widget), VISIBLE_REFIT_MS);
    return () => {
      frames.forEach(cancelAnimationFrame);
      clearTimeout(timer);
    };
  }, [widget, beeId, isVisible]);

  // Only the shown view watches its size: a window resize would otherwise wake every mounted one.
  useEffect(() => {
    const element = container.current;
    if (!widget || !element || !isVisible || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      safeFit(widget.fit);
      sendSize(beeId, widget);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [container, widget, beeId, isVisible]);
}
