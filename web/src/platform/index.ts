// The page side of the native bridge. Features import from here only.
export { assetUrl, Channel, invoke, invokeBytes, isDesktopApp, pageConfig, windowLabel } from "./core";
export type { Commands, SystemInfo } from "./commands";
export { emit, emitTo, listen } from "./event";
export type { EventRecord, UnlistenFn } from "./event";
export { DRAG_DROP_EVENT, onDragDropEvent } from "./dragDrop";
export type { DragDropEvent, PhysicalPosition } from "./dragDrop";
export { openDialog, saveDialog } from "./dialog";
export type { DialogFilter, OpenDialogOptions, SaveDialogOptions } from "./dialog";
export { getCurrentWindow } from "./window";
export type { CurrentWindow, PhysicalSize } from "./window";
export { createBridge } from "./bridge";
export type { Bridge, NativeHost, NativeMessage, Transport } from "./bridge";
