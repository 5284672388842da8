// The page side of the native bridge. Features import from here only.
export { bridgeOf, createBridge, pageHost } from "./bridge";
export type { Bridge, CallMessage, EventRecord, NativeHost, NativeMessage, Transport } from "./bridge";
export { assetUrl, Channel, createCore, invoke, invokeBytes, invokePlugin, isDesktopApp, NOT_IN_APP, pageCore } from "./core";
export type { Core, Invoke, InvokePlugin } from "./core";
export type { ApiFetchArgs, ApiFetchResult, Commands, ProbeErrorKind, ProbeResult, SystemInfo } from "./commands";
export { APP_EVENTS, createAppEventBus, createEventBus, emit, emitTo, listen } from "./events";
export type { AppEventBus, AppEventName, AppEvents, EventBus, Id, PreviewPhoto, ThemePref, UnlistenFn } from "./events";
export { DRAG_DROP_EVENT, onDragDropEvent } from "./dragDrop";
export type { DragDropEvent, PhysicalPosition } from "./dragDrop";
export { CLOSE_REQUESTED_EVENT, createWindows } from "./window";
export type { CloseRequestedEvent, LogicalSize, PhysicalSize, WindowHandle, Windows } from "./window";
export type { WebviewWindowOptions } from "./webviewWindow";
export type { ProcessOps } from "./process";
export { DRAG_REGION_ATTR, installDragRegions, startsWindowDrag } from "./dragRegion";
export { createPlatform } from "./platform";
export type { Platform } from "./platform";
