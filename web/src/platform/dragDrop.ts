// Files dragged onto this window from outside: the native half reports them as one event whose
// payload says what happened. Drags without files (text, the page's own elements) never arrive
// here; they stay ordinary browser drags.

import { listen, type EventRecord, type UnlistenFn } from "./events";

// Physical pixels from the top left of the page; divide by devicePixelRatio for CSS pixels.
export interface PhysicalPosition {
  x: number;
  y: number;
}

export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: PhysicalPosition }
  | { type: "over"; position: PhysicalPosition }
  | { type: "drop"; paths: string[]; position: PhysicalPosition }
  | { type: "leave" };

export const DRAG_DROP_EVENT = "vamoli://drag-drop";

export function onDragDropEvent(handler: (event: EventRecord<DragDropEvent>) => void): Promise<UnlistenFn> {
  return listen<DragDropEvent>(DRAG_DROP_EVENT, handler);
}
