// The page's end of the native bridge: numbered calls posted through window.ipc, answered through
// the native half's ordered delivery (answers, progress-channel records and events). Nothing else
// in the web UI touches the message channel.

export type NativeMessage =
  | { type: "answer"; id: number; ok: true; value: unknown }
  | { type: "answer"; id: number; ok: false; error: string }
  | { type: "channel"; channel: number; record: unknown }
  | { type: "event"; listener: number; event: string; payload: unknown; source: string };

export interface CallMessage {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}

export interface Transport {
  post(message: CallMessage): void;
  // Every bridge of the page sees every message and keeps what carries its own ids.
  connect(sink: (message: NativeMessage) => void): void;
  // Ids unique within the page.
  nextId(): number;
}

export interface EventRecord<T = unknown> {
  event: string;
  payload: T;
  // Label of the window that emitted it ("" when the native half did).
  source: string;
}

export interface Bridge {
  // Rejects with the command's message (a string), as the native half words it.
  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  addChannel(onRecord: (record: unknown) => void): number;
  removeChannel(id: number): void;
  addListener(handler: (event: EventRecord) => void): number;
  removeListener(id: number): void;
}

// What the native half injects into every page before its scripts run.
export interface NativeHost {
  readonly label: string;
  readonly config: Record<string, unknown>;
  readonly appOrigin: string;
  nextId(): number;
  post(message: CallMessage): void;
  connect(sink: (message: NativeMessage) => void): () => void;
}

export function createBridge(transport: Transport): Bridge {
  const calls = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  const channels = new Map<number, (record: unknown) => void>();
  const listeners = new Map<number, (event: EventRecord) => void>();

  transport.connect((message) => {
    switch (message.type) {
      case "answer": {
        const call = calls.get(message.id);
        if (!call) return;
        calls.delete(message.id);
        if (message.ok) call.resolve(message.value);
        else call.reject(message.error);
        return;
      }
      case "channel":
        channels.get(message.channel)?.(message.record);
        return;
      case "event":
        listeners.get(message.listener)?.({ event: message.event, payload: message.payload, source: message.source });
        return;
    }
  });

  return {
    invoke<T>(cmd: string, args: Record<string, unknown> = {}) {
      const id = transport.nextId();
      return new Promise<T>((resolve, reject) => {
        calls.set(id, { resolve: resolve as (v: unknown) => void, reject });
        try {
          // Channels and other objects serialise through their toJSON.
          transport.post({ id, cmd, args: JSON.parse(JSON.stringify(args)) as Record<string, unknown> });
        } catch (e) {
          calls.delete(id);
          reject(e instanceof Error ? e.message : String(e));
        }
      });
    },
    addChannel(onRecord) {
      const id = transport.nextId();
      channels.set(id, onRecord);
      return id;
    },
    removeChannel(id) {
      channels.delete(id);
    },
    addListener(handler) {
      const id = transport.nextId();
      listeners.set(id, handler);
      return id;
    },
    removeListener(id) {
      listeners.delete(id);
    },
  };
}

declare global {
  interface Window {
    __VAMOLI__?: NativeHost;
  }
}

// One bridge per page, kept beside the host object that the native half made for that page.
const bridges = new WeakMap<NativeHost, Bridge>();

/** The host object the native half injected into this page; undefined in a plain browser. */
export function pageHost(): NativeHost | undefined {
  return typeof window === "undefined" ? undefined : window.__VAMOLI__;
}

export function bridgeOf(host: NativeHost): Bridge {
  let bridge = bridges.get(host);
  if (!bridge) {
    bridge = createBridge({ post: (m) => host.post(m), connect: (sink) => void host.connect(sink), nextId: () => host.nextId() });
    bridges.set(host, bridge);
  }
  return bridge;
}
