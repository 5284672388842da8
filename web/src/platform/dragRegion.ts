// Undecorated windows are moved by the page: a primary-button press inside an element marked
// data-drag-region starts a native window move, unless it lands on a control (which must keep
// its click) or inside an element marked data-no-drag.

export const DRAG_REGION_ATTR = "data-drag-region";

const CONTROLS = 'button, a, input, select, textarea, [contenteditable]:not([contenteditable="false"]), [data-no-drag]';

export function startsWindowDrag(event: Pick<MouseEvent, "button" | "target">): boolean {
  if (event.button !== 0) return false;
  const target = event.target;
  if (!(target instanceof Element)) return false;
  return target.closest(`[${DRAG_REGION_ATTR}]`) !== null && target.closest(CONTROLS) === null;
}

/** Listens on the document for the page's lifetime; returns the function that stops it. */
export function installDragRegions(doc: Document, startDragging: () => Promise<void>): () => void {
  const onDown = (event: MouseEvent) => {
    if (startsWindowDrag(event)) startDragging().catch(() => {});
  };
  doc.addEventListener("mousedown", onDown);
  return () => doc.removeEventListener("mousedown", onDown);
}
