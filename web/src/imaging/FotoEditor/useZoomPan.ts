// Zoom and pan of the photo editor's stage: the wheel around the pointer, a double click to 2.5
// or back to fit, the buttons around the centre, and dragging while zoomed.

import { useEffect, useRef, useState, type MouseEvent, type PointerEvent, type RefObject } from "react";
import { clampPan, wheelZoom, zoomAround, type Point, type Size } from "./logic";

export type View = { zoom: number; pan: Point };

export const FIT: View = { zoom: 1, pan: { x: 0, y: 0 } };

function offsetFromCentre(el: Element, clientX: number, clientY: number): Point {
  const rect = el.getBoundingClientRect();
  return { x: clientX - rect.left - rect.width / 2, y: clientY - rect.top - rect.height / 2 };
}

/** `enabled`: a photo is shown and no compare mode is on. */
export function useZoomPan(stageRef: RefObject<HTMLDivElement | null>, enabled: boolean) {
  const [view, setView] = useState<View>(FIT);
  const [dragging, setDragging] = useState(false);
  const [stage, setStage] = useState<Size>({ width: 0, height: 0 });
  const stageSize = useRef(stage);
  stageSize.current = stage;
  const drag = useRef<{ x: number; y: number; pan: Point } | null>(null);

  useEffect(() => {
    const el = stageRef.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setStage({ width: el.clientWidth, height: el.clientHeight }));
    observer.observe(el);
    return () => observer.disconnect();
  }, [stageRef]);

  // The listener is not passive, so the wheel zooms instead of scrolling the page.
  useEffect(() => {
    const el = stageRef.current;
    if (!el || !enabled) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const offset = offsetFromCentre(el, e.clientX, e.clientY);
      setView((v) => zoomAround(v, wheelZoom(v.zoom, e.deltaY), offset, stageSize.current));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [stageRef, enabled]);

  const endDrag = () => {
    drag.current = null;
    setDragging(false);
  };

  const stageHandlers = {
    onPointerDown: (e: PointerEvent) => {
      if (!enabled || view.zoom <= 1) return;
      drag.current = { x: e.clientX, y: e.clientY, pan: view.pan };
      (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
      setDragging(true);
    },
    onPointerMove: (e: PointerEvent) => {
      const start = drag.current;
      if (!start) return;
      const pan = { x: start.pan.x + e.clientX - start.x, y: start.pan.y + e.clientY - start.y };
      setView((v) => ({ zoom: v.zoom, pan: clampPan(pan, v.zoom, stageSize.current) }));
    },
    onPointerUp: endDrag,
    onPointerCancel: endDrag,
    onDoubleClick: (e: MouseEvent) => {
      if (!enabled || !stageRef.current) return;
      const offset = offsetFromCentre(stageRef.current, e.clientX, e.clientY);
      setView((v) => (v.zoom > 1 ? FIT : zoomAround(v, 2.5, offset, stageSize.current)));
    },
  };

  const zoomBy = (factor: number) => setView((v) => zoomAround(v, v.zoom * factor, { x: 0, y: 0 }, stageSize.current));

  return { view, setView, stage, dragging, zoomBy, stageHandlers };
}
