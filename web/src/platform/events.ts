// Events between windows: the raw bus (listen in this window, emit to every window or to one label)
// and the typed catalogue of the application's own `uploader:` events with the test each payload
// must pass before a listener sees it. Outside the desktop application listening resolves to a
// function that does nothing and emitting does nothing: nothing here throws in a plain browser.

import type { EventRecord } from "./bridge";
import type { Core } from "./core";
import { pageCore } from "./core";
import { bridgeOf, pageHost, type NativeHost } from "./bridge";

export type { EventRecord };
export type UnlistenFn = () => void;

const noop: UnlistenFn = () => {};

export interface EventBus {
  /** Resolves once the native half has the listener, to the function that removes it. */
  listen<T = unknown>(event: string, handler: (event: EventRecord<T>) => void): Promise<UnlistenFn>;
  /** To every window, this one included; settles when the native half took it. */
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(target: string, event: string, payload?: unknown): Promise<void>;
}

export function createEventBus(host: NativeHost | undefined, core: Core): EventBus {
  return {
    async listen<T>(event: string, handler: (event: EventRecord<T>) => void) {
      if (!host) return noop;
      const bridge = bridgeOf(host);
      const id = bridge.addListener(handler as (event: EventRecord) => void);
      try {
        await core.invokePlugin("event", "listen", { event, handler: id });
      } catch (e) {
        bridge.removeListener(id);
        throw e;
      }
      return () => {
        bridge.removeListener(id);
        core.invokePlugin("event", "unlisten", { event, eventId: id }).catch(() => {});
      };
    },
    async emit(event, payload) {
      if (!host) return;
      await core.invokePlugin("event", "emit", { event, payload: payload ?? null });
    },
    async emitTo(target, event, payload) {
      if (!host) return;
      await core.invokePlugin("event", "emit_to", { target, event, payload: payload ?? null });
    },
  };
}

const pageBus = () => createEventBus(pageHost(), pageCore());
export const listen = <T = unknown>(event: string, handler: (event: EventRecord<T>) => void) => pageBus().listen(event, handler);
export const emit = (event: string, payload?: unknown) => pageBus().emit(event, payload);
export const emitTo = (target: string, event: string, payload?: unknown) => pageBus().emitTo(target, event, payload);

// ---- the application's catalogue ----------------------------------------------------------------

export type Id = number | string;
export type ThemePref = "light" | "dark" | "system";

/** The photo handed to the preview window. */
export type PreviewPhoto = {
  url: string;
  nome?: string;
  fotoId?: Id;
  galeriaId?: Id;
  provider?: string;
  urlAlta?: string;
  faceCount?: number;
};

type Empty = Record<string, never>;

/** Each event's payload as a listener receives it, after the payload test. */
export type AppEvents = {
  "uploader:preview-set": PreviewPhoto;
  "uploader:facial-changed": { galeriaId: number };
  "uploader:producao-changed": Empty;
  "uploader:delivery-changed": { config: unknown[] };
  "uploader:galeria-created": { id: number };
  "uploader:galeria-updated": { id: number };
  "uploader:foto-removida": { galeriaId: Id; fotoId: Id };
  "uploader:selecao-created": { id: number };
  "uploader:entrega-created": { id: number };
  "uploader:selecao-changed": { id: number; deleted: boolean };
  "uploader:agenda-changed": Empty;
  "uploader:signout": Empty;
  "uploader:gtv-video-created": Empty;
  "uploader:gtv-video-changed": { id: number; deleted: boolean };
  "uploader:gtv-categoria-salva": Empty;
  "uploader:theme-changed": { pref: ThemePref };
  "uploader:api-tier-changed": { tier: number; base: string };
  "uploader:api-tier-force-primary": Empty;
};
export type AppEventName = keyof AppEvents;

type Fields = Record<string, unknown>;
const fields = (payload: unknown): Fields | undefined =>
  typeof payload === "object" && payload !== null && !Array.isArray(payload) ? (payload as Fields) : undefined;
const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const present = (v: unknown) => v !== undefined && v !== null;
const any = (): Empty => ({});
const withNumber = (key: string) => (payload: unknown) => {
  const value = fields(payload)?.[key];
  return isNumber(value) ? { [key]: value } : undefined;
};
const idAndDeleted = (payload: unknown) => {
  const f = fields(payload);
  return f && isNumber(f.id) ? { id: f.id, deleted: Boolean(f.deleted) } : undefined;
};

/**
 * The payload test of each event: the fields a listener gets, or undefined for a payload that does
 * not fit (the listener then never hears of it).
 */
export const APP_EVENTS: { [K in AppEventName]: (payload: unknown) => AppEvents[K] | undefined } = {
  "uploader:preview-set": (p) => {
    const f = fields(p);
    return f && typeof f.url === "string" && f.url !== "" ? (f as PreviewPhoto) : undefined;
  },
  "uploader:facial-changed": withNumber("galeriaId") as (p: unknown) => { galeriaId: number } | undefined,
  "uploader:producao-changed": any,
  "uploader:delivery-changed": (p) => {
    const config = fields(p)?.config;
    return Array.isArray(config) && config.length > 0 ? { config } : undefined;
  },
  "uploader:galeria-created": withNumber("id") as (p: unknown) => { id: number } | undefined,
  "uploader:galeria-updated": withNumber("id") as (p: unknown) => { id: number } | undefined,
  "uploader:foto-removida": (p) => {
    const f = fields(p);
    return f && present(f.galeriaId) && present(f.fotoId) ? { galeriaId: f.galeriaId as Id, fotoId: f.fotoId as Id } : undefined;
  },
  "uploader:selecao-created": withNumber("id") as (p: unknown) => { id: number } | undefined,
  "uploader:entrega-created": withNumber("id") as (p: unknown) => { id: number } | undefined,
  "uploader:selecao-changed": idAndDeleted,
  "uploader:agenda-changed": any,
  "uploader:signout": any,
  "uploader:gtv-video-created": any,
  "uploader:gtv-video-changed": idAndDeleted,
  "uploader:gtv-categoria-salva": any,
  "uploader:theme-changed": (p) => {
    const pref = fields(p)?.pref;
    return present(pref) ? { pref: pref as ThemePref } : undefined;
  },
  "uploader:api-tier-changed": (p) => (present(p) ? (p as { tier: number; base: string }) : undefined),
  "uploader:api-tier-force-primary": any,
};

export interface AppEventBus {
  /** Broadcasts to every window without waiting for listeners; a failure is swallowed. */
  emit<K extends AppEventName>(name: K, payload?: AppEvents[K]): void;
  /** Calls handler only for payloads that pass the event's test; resolves to the unlisten function. */
  listen<K extends AppEventName>(name: K, handler: (payload: AppEvents[K], source: string) => void): Promise<UnlistenFn>;
}

export function createAppEventBus(bus: EventBus): AppEventBus {
  return {
    emit(name, payload) {
      bus.emit(name, payload ?? null).catch(() => {});
    },
    async listen(name, handler) {
      try {
        return await bus.listen(name, (record) => {
          const value = APP_EVENTS[name](record.payload);
          if (value !== undefined) handler(value, record.source);
        });
      } catch {
        return noop;
      }
    },
  };
}
