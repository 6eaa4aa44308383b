// Whether a modal dialog is open. A modal dialog owns the keyboard until it closes: the page's
// shortcuts and the overlays below it leave every key to it. Every modal dialog of the page
// marks itself as one, whichever state opened it.

export function modalDialogOpen(): boolean {
  return document.querySelector('[aria-modal="true"]') !== null;
}
