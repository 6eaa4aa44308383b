// Who has the keyboard when a terminal view is shown. A bee the user picks (a click, Ctrl+2, the
// palette, a new terminal) takes it; a bee shown without the user's choice (a queen kill, a
// workspace switch, a project that opens) takes it only when nothing else holds it, so keys
// typed into a field, a dialog, the palette or the settings never land in a bee.

import { create } from "zustand";
import { isInTerminal } from "../app/keyTable";
import { modalDialogOpen } from "../dialogs/modalDialog";
import { useUIStore } from "../stores/uiStore";

interface FocusRequest {
  /** The bee the user picked last, until its view took the keyboard; a new object per pick. */
  chosen: { beeId: string } | null;
}

export const useFocusRequest = create<FocusRequest>()(() => ({ chosen: null }));

/** The user picks the bee: it becomes the active one and its view takes the keyboard. */
export function showChosenBee(beeId: string): void {
  useFocusRequest.setState({ chosen: { beeId } });
  useUIStore.getState().setActiveBee(beeId);
}

/** A modal dialog or the settings view is open: it owns the keyboard, no terminal gets a key. */
export function keyboardTakenAbove(): boolean {
  return modalDialogOpen() || useUIStore.getState().settingsOpen;
}

/** No field, button or layer has the keyboard: a terminal's focus passes to the one shown. */
function nothingHoldsFocus(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || isInTerminal(active);
}

/** Whether the view of the bee, being shown now, takes the keyboard; ends the user's pick. */
export function takesFocusOnShow(beeId: string): boolean {
  const chosen = useFocusRequest.getState().chosen?.beeId === beeId;
  if (chosen) useFocusRequest.setState({ chosen: null });
  if (keyboardTakenAbove() || useUIStore.getState().paletteOpen) return false;
  return chosen || nothingHoldsFocus();
}
