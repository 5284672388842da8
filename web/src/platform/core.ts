// Commands, progress channels and local-file URLs: the core of the page's platform layer. Every
// function here works on one host (one window's page); the module-level functions are bound to
// the page's own host, and tests build cores over fake hosts, several windows side by side.

import { bridgeOf, pageHost, type Bridge, type NativeHost } from "./bridge";
import type { Commands } from "./commands";

export const NOT_IN_APP = "Esta função só está disponível no aplicativo Vamoli Uploader.";

// A progress channel: pass it as a command argument; the command's records reach onmessage in the
// order they were sent, all of them before the command's own answer. Outside the desktop
// application it has no bridge and never receives anything.
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (record: T) => void;
  readonly #bridge: Bridge | undefined;

  constructor(onmessage: (record: T) => void = () => {}, bridge: Bridge | undefined = pageBridge()) {
    this.onmessage = onmessage;
    this.#bridge = bridge;
    this.id = bridge ? bridge.addChannel((record) => this.onmessage(record as T)) : 0;
  }

  // Stops delivery; records that arrive later are dropped.
  close(): void {
    this.#bridge?.removeChannel(this.id);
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

export type Invoke = <K extends keyof Commands>(cmd: K, args: Commands[K][0]) => Promise<Commands[K][1]>;
export type InvokePlugin = <T = unknown>(plugin: string, command: string, args?: Record<string, unknown>) => Promise<T>;

export interface Core {
  /** True inside a window of the desktop application; false in a plain browser. */
  readonly isDesktopApp: boolean;
  /** This window's label ("main", "child-..."); empty in a plain browser. */
  readonly label: string;
  /** The page configuration the native half injected (hosts of the deploy profile); empty in a browser. */
  readonly config: Readonly<Record<string, unknown>>;
  /** One of the program's own commands, typed by the table. Rejects with the command's message. */
  invoke: Invoke;
  /** A framework plugin's command ("plugin:{plugin}|{command}"), under the capability check. */
  invokePlugin: InvokePlugin;
  /** Raw bytes to a command as its whole body (a POST to the ipc scheme), never as JSON. */
  invokeBytes<T = unknown>(cmd: string, bytes: BodyInit, headers?: Record<string, string>): Promise<T>;
  channel<T>(onmessage: (record: T) => void): Channel<T>;
  assetUrl(path: string): string;
}

export function createCore(host: NativeHost | undefined, fetchImpl: typeof fetch = (...a) => fetch(...a)): Core {
  const bridge = host ? bridgeOf(host) : undefined;
  const call = (cmd: string, args: Record<string, unknown>): Promise<never> =>
    bridge ? bridge.invoke<never>(cmd, args) : Promise.reject(NOT_IN_APP);
  return {
    isDesktopApp: host !== undefined,
    label: host?.label ?? "",
    config: host?.config ?? {},
    invoke: (cmd, args) => call(cmd, args as Record<string, unknown>),
    invokePlugin: (plugin, command, args = {}) => call(`plugin:${plugin}|${command}`, args),
    async invokeBytes<T>(cmd: string, bytes: BodyInit, headers: Record<string, string> = {}) {
      if (!host) throw NOT_IN_APP;
      const sent = { ...headers };
      const body = await plainBytes(bytes, sent);
      const response = await fetchImpl(`ipc://localhost/${encodeURIComponent(cmd)}`, { method: "POST", body, headers: sent });
      if (!response.ok) throw await response.text();
      return (await response.json()) as T;
    },
    channel: <T,>(onmessage: (record: T) => void) => new Channel<T>(onmessage, bridge),
    assetUrl,
  };
}

// WebKitGTK ends the whole process when the body of a custom-scheme POST is a Blob (or a form
// holding one): such bodies go over as plain bytes. A form keeps its multipart type and boundary.
async function plainBytes(bytes: BodyInit, headers: Record<string, string>): Promise<BodyInit> {
  if (typeof FormData !== "undefined" && bytes instanceof FormData) {
    const encoded = new Response(bytes);
    const type = encoded.headers.get("Content-Type");
    if (type && !Object.keys(headers).some((k) => k.toLowerCase() === "content-type")) headers["Content-Type"] = type;
    return encoded.arrayBuffer();
  }
  if (typeof Blob !== "undefined" && bytes instanceof Blob) return blobBytes(bytes);
  return bytes;
}

function blobBytes(blob: Blob): Promise<ArrayBuffer> {
  if (typeof blob.arrayBuffer === "function") return blob.arrayBuffer();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

function pageBridge(): Bridge | undefined {
  const host = pageHost();
  return host ? bridgeOf(host) : undefined;
}

// The page's own core. Built on each use: it is a handful of closures over the cached bridge, and
// no module-level state outlives a test that swaps the host.
export const pageCore = (): Core => createCore(pageHost());

export const isDesktopApp = (): boolean => pageHost() !== undefined;
export const invoke: Invoke = (cmd, args) => pageCore().invoke(cmd, args);
export const invokePlugin: InvokePlugin = (plugin, command, args) => pageCore().invokePlugin(plugin, command, args);
export const invokeBytes = <T = unknown>(cmd: string, bytes: BodyInit, headers?: Record<string, string>) =>
  pageCore().invokeBytes<T>(cmd, bytes, headers);
