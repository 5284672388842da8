// Commands, progress channels and local-file URLs: the core of the page's platform layer.

import { currentBridge, nativeHost, type Bridge } from "./bridge";
import type { Commands } from "./commands";

// True inside a window of the desktop application; false in a plain browser, where the page runs
// with its fallbacks.
export function isDesktopApp(): boolean {
  return nativeHost() !== undefined;
}

// The page configuration that the native half injected (hosts of the deploy profile); empty in a
// plain browser.
export function pageConfig(): Readonly<Record<string, unknown>> {
  return nativeHost()?.config ?? {};
}

// This window's label ("main", "child-..."); empty in a plain browser.
export function windowLabel(): string {
  return nativeHost()?.label ?? "";
}

// Calls a command of the native half: one of the program's own (typed below) or a plugin's
// ("plugin:dialog|open"). Rejects with the command's message.
export function invoke<K extends keyof Commands>(cmd: K, args: Commands[K][0]): Promise<Commands[K][1]>;
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
export function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  if (!isDesktopApp()) return Promise.reject("Esta função só está disponível no aplicativo Vamoli Uploader.");
  return currentBridge().invoke(cmd, args);
}

// Sends raw bytes to a command as its whole body (a POST to the ipc scheme), so large bodies never
// travel as JSON. headers travel with the bytes. Rejects with the command's message.
export async function invokeBytes<T = unknown>(
  cmd: string,
  bytes: BodyInit,
  headers: Record<string, string> = {},
): Promise<T> {
  if (!isDesktopApp()) throw "Esta função só está disponível no aplicativo Vamoli Uploader.";
  const response = await fetch(`ipc://localhost/${encodeURIComponent(cmd)}`, { method: "POST", body: bytes, headers });
  if (!response.ok) throw await response.text();
  return (await response.json()) as T;
}

// A progress channel: pass it as a command argument; the command's records reach onmessage in the
// order they were sent, all of them before the command's own answer.
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (record: T) => void;
  readonly #bridge: Bridge;

  constructor(onmessage: (record: T) => void = () => {}, bridge: Bridge = currentBridge()) {
    this.onmessage = onmessage;
    this.#bridge = bridge;
    this.id = bridge.addChannel((record) => this.onmessage(record as T));
  }

  // Stops delivery; records that arrive later are dropped.
  close(): void {
    this.#bridge.removeChannel(this.id);
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

// The URL under which the page reads a local file that the native half allowed (the preview
// folder, or files allowed with authorize_asset_paths). An image drawn into a canvas stays
// readable only when loaded with crossOrigin = "anonymous".
export function assetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}
