import type { HTMLAttributes } from "react";

/**
 * An element by which the undecorated window is moved: a primary-button press on it, outside its
 * buttons, fields and links, starts a window move (the page's drag-region handler acts on the
 * marker attribute). Anything inside marked data-no-drag is left alone.
 */
export function DragRegion(props: HTMLAttributes<HTMLDivElement>) {
  return <div data-drag-region="" {...props} />;
}
