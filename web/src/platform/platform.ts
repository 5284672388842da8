// Everything the page reaches of the native half, for one window: what boot/services.ts builds
// once per window and hands down. Tests build one over a fake host.

import type { NativeHost } from "./bridge";
import { createCore, type Core } from "./core";
import { createHttpFetch, type HttpFetchInit } from "./http";
import { createAppEventBus, createEventBus, type AppEventBus, type EventBus } from "./events";
import { createProcess, type ProcessOps } from "./process";
import { createWebviewWindow, type WebviewWindowOptions } from "./webviewWindow";
import { createWindows, type Windows } from "./window";

export interface Platform extends Core {
  events: EventBus;
  appEvents: AppEventBus;
  windows: Windows;
  createWebviewWindow(label: string, options: WebviewWindowOptions): Promise<void>;
  process: ProcessOps;
  /** fetch for remote hosts: the HTTP plugin's in the desktop application, the browser's elsewhere. */
  httpFetch(url: string, init?: HttpFetchInit): Promise<Response>;
}

export function createPlatform(host: NativeHost | undefined): Platform {
  const core = createCore(host);
  const events = createEventBus(host, core);
  return {
    ...core,
    events,
    appEvents: createAppEventBus(events),
    windows: createWindows(core, events),
    createWebviewWindow: (label, options) => createWebviewWindow(core, label, options),
    process: createProcess(core),
    httpFetch: createHttpFetch(host, core),
  };
}
