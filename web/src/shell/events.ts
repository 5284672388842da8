// The named emitters and listeners of the `uploader:` events, bound to one window's platform, and
// useAppEvent for components. Emitters broadcast to every window and never wait or throw; listeners
// hear only payloads that pass the event's test (platform/events.ts) and resolve to their stop.

import { useEffect, useRef } from "react";
import type { AppEventBus, AppEventName, AppEvents, Id, PreviewPhoto, ThemePref, UnlistenFn } from "../platform";
import { useServices } from "./services";

type Handler<K extends AppEventName> = (payload: AppEvents[K]) => void;

export type AppEventOps = ReturnType<typeof createAppEventOps>;

export function createAppEventOps(bus: AppEventBus) {
  const on =
    <K extends AppEventName>(name: K) =>
    (handler: Handler<K>): Promise<UnlistenFn> =>
      bus.listen(name, (payload) => handler(payload));
  const empty = {} as Record<string, never>;
  return {
    onPreviewSet: on("uploader:preview-set"),
    emitFacialChanged: (galeriaId: number) => bus.emit("uploader:facial-changed", { galeriaId }),
    onFacialChanged: on("uploader:facial-changed"),
    emitProducaoChanged: () => bus.emit("uploader:producao-changed", empty),
    onProducaoChanged: on("uploader:producao-changed"),
    emitDeliveryChanged: (config: unknown[]) => bus.emit("uploader:delivery-changed", { config }),
    onDeliveryChanged: on("uploader:delivery-changed"),
    emitGaleriaCreated: (id: number) => bus.emit("uploader:galeria-created", { id }),
    onGaleriaCreated: on("uploader:galeria-created"),
    emitGaleriaUpdated: (id: number) => bus.emit("uploader:galeria-updated", { id }),
    onGaleriaUpdated: on("uploader:galeria-updated"),
    emitFotoRemovida: (galeriaId: Id, fotoId: Id) => bus.emit("uploader:foto-removida", { galeriaId, fotoId }),
    onFotoRemovida: on("uploader:foto-removida"),
    emitSelecaoCreated: (id: number) => bus.emit("uploader:selecao-created", { id }),
    onSelecaoCreated: on("uploader:selecao-created"),
    emitEntregaCreated: (id: number) => bus.emit("uploader:entrega-created", { id }),
    onEntregaCreated: on("uploader:entrega-created"),
    emitSelecaoChanged: (id: number, deleted = false) => bus.emit("uploader:selecao-changed", { id, deleted }),
    onSelecaoChanged: on("uploader:selecao-changed"),
    emitAgendaChanged: () => bus.emit("uploader:agenda-changed", empty),
    onAgendaChanged: on("uploader:agenda-changed"),
    emitSignout: () => bus.emit("uploader:signout", empty),
    onSignout: on("uploader:signout"),
    emitGtvVideoCreated: () => bus.emit("uploader:gtv-video-created", empty),
    onGtvVideoCreated: on("uploader:gtv-video-created"),
    emitGtvVideoChanged: (id: number, deleted = false) => bus.emit("uploader:gtv-video-changed", { id, deleted }),
    onGtvVideoChanged: on("uploader:gtv-video-changed"),
    emitGtvCategoriaSalva: () => bus.emit("uploader:gtv-categoria-salva", empty),
    onGtvCategoriaSalva: on("uploader:gtv-categoria-salva"),
    emitThemeChanged: (pref: ThemePref) => bus.emit("uploader:theme-changed", { pref }),
    onThemeChanged: on("uploader:theme-changed"),
    emitTierChanged: (tier: number, base: string) => bus.emit("uploader:api-tier-changed", { tier, base }),
    onTierChanged: on("uploader:api-tier-changed"),
    emitForcePrimaryTier: () => bus.emit("uploader:api-tier-force-primary", empty),
    onForcePrimaryTier: on("uploader:api-tier-force-primary"),
    /** Only openPhotoPreview sends this one, to the open preview window. */
    emitPreviewSet: (photo: PreviewPhoto) => bus.emit("uploader:preview-set", photo),
  };
}

/**
 * Listens for the component's lifetime and always calls its latest handler. Registration is
 * asynchronous: when the component unmounts first, the listener is removed as soon as it arrives.
 */
export function useAppEvent<K extends AppEventName>(
  name: K,
  handler: (payload: AppEvents[K], source: string) => void,
): void {
  const { platform } = useServices();
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    let stopped = false;
    let unlisten: UnlistenFn | undefined;
    void platform.appEvents
      .listen(name, (payload, source) => {
        if (!stopped) latest.current(payload, source);
      })
      .then((stop) => {
        if (stopped) stop();
        else unlisten = stop;
      });
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, [platform, name]);
}

/** The in-page events (not broadcast to other windows). */
export const ORIGINAL_SEM_PROCESSAMENTO_EVENT = "vamoli:original-sem-processamento";
export const SYNOLOGY_CHANGED_EVENT = "esteira:synology-changed";

export function dispatchOriginalSemProcessamento(target: EventTarget, value: boolean): void {
  target.dispatchEvent(new CustomEvent(ORIGINAL_SEM_PROCESSAMENTO_EVENT, { detail: value }));
}

/** The drop zone's toggle state: true only for the boolean true. */
export function onOriginalSemProcessamento(target: EventTarget, handler: (value: boolean) => void): () => void {
  const listener = (event: Event) => handler((event as CustomEvent).detail === true);
  target.addEventListener(ORIGINAL_SEM_PROCESSAMENTO_EVENT, listener);
  return () => target.removeEventListener(ORIGINAL_SEM_PROCESSAMENTO_EVENT, listener);
}

export function dispatchSynologyChanged(target: EventTarget): void {
  target.dispatchEvent(new Event(SYNOLOGY_CHANGED_EVENT));
}

export function onSynologyChanged(target: EventTarget, handler: () => void): () => void {
  target.addEventListener(SYNOLOGY_CHANGED_EVENT, handler);
  return () => target.removeEventListener(SYNOLOGY_CHANGED_EVENT, handler);
}
