// Events between windows: listen in this window, emit to every window or to one label.

import { currentBridge, type EventRecord } from "./bridge";
import { invoke } from "./core";

export type { EventRecord };
export type UnlistenFn = () => void;

// Resolves once the native half has the listener, to the function that removes it.
export async function listen<T = unknown>(event: string, handler: (event: EventRecord<T>) => void): Promise<UnlistenFn> {
  const bridge = currentBridge();
  const id = bridge.addListener(handler as (event: EventRecord) => void);
  try {
    await invoke("plugin:event|listen", { event, handler: id });
  } catch (e) {
    bridge.removeListener(id);
    throw e;
  }
  return () => {
    bridge.removeListener(id);
    invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
  };
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", { event, payload });
}

export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit_to", { target, event, payload });
}
