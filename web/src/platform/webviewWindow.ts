// New windows of the application: each loads a page of the application's own assets.

import type { Core } from "./core";

export interface WebviewWindowOptions {
  /** A page of the application's assets, relative ("index.html?view=settings"). */
  url: string;
  title: string;
  width: number;
  height: number;
  minWidth?: number;
  minHeight?: number;
  center?: boolean;
  resizable?: boolean;
  decorations?: boolean;
  focus?: boolean;
}

/** Rejects with the framework's text (a taken label, a refused url). */
export function createWebviewWindow(core: Core, label: string, options: WebviewWindowOptions): Promise<void> {
  return core.invokePlugin<void>("webview", "create_webview_window", { label, ...options });
}
