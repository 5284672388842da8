// The child views: one entry per `view` key with its gate, how its query parameters are read and
// written, and its lazily loaded wrapper. The openers (shell/windows.ts) build their queries from
// the same entries that the router reads them with, so the two cannot disagree.
//
// No React and no feature module is imported here: a wrapper is loaded only when its view opens.

import type { ComponentType } from "react";

export type ParamSpec =
  /** A required number: missing reads as 0, non-numeric as NaN. */
  | { kind: "number" }
  /** Absent when missing or empty, else the value as a number (or the fallback when given). */
  | { kind: "optNumber"; fallback?: number }
  /** A text with its default for a missing or empty value. */
  | { kind: "text"; fallback: string }
  /** A text that is absent when missing or empty. */
  | { kind: "optText" };

const number = { kind: "number" } as const;
const optNumber = { kind: "optNumber" } as const;
const text = (fallback: string) => ({ kind: "text", fallback }) as const;
const optText = { kind: "optText" } as const;

export type ParamValues = Record<string, string | number | undefined>;

/** "session": a signed-in session is required; "loading": the view shows once loading has ended. */
export type Gate = "session" | "loading";

export type WrapperProps = { params: ParamValues };

export type ViewEntry = {
  gate: Gate;
  params: Readonly<Record<string, ParamSpec>>;
  load: () => Promise<{ default: ComponentType<WrapperProps> }>;
};

export const VIEWS = {
  "formando-fotos": {
    gate: "session",
    params: { galeriaId: number, usuarioId: number, formandoId: number, nome: text("Formando"),
      leiturasRestantes: optNumber, leiturasLimite: optNumber },
    load: () => import("../app/wrappers/FormandoFotosView"),
  },
  "editar-vinculos": {
    gate: "session",
    params: { galeriaId: number, usuarioId: number, nome: text("Formando") },
    load: () => import("../app/wrappers/EditarVinculosView"),
  },
  "producao-detalhe": {
    gate: "session",
    params: { selecaoId: number, tab: optText },
    load: () => import("../app/wrappers/ProducaoDetalheView"),
  },
  prazos: { gate: "session", params: {}, load: () => import("../app/wrappers/PrazosView") },
  "nova-galeria": { gate: "session", params: {}, load: () => import("../app/wrappers/NovaGaleriaView") },
  "editar-galeria": { gate: "session", params: { id: number }, load: () => import("../app/wrappers/EditarGaleriaView") },
  "nova-selecao": { gate: "session", params: {}, load: () => import("../app/wrappers/NovaSelecaoView") },
  "nova-entrega": { gate: "session", params: {}, load: () => import("../app/wrappers/NovaEntregaView") },
  "agenda-detalhe": { gate: "session", params: { id: number }, load: () => import("../app/wrappers/AgendaDetalheView") },
  "selecao-detalhe": { gate: "session", params: { id: number }, load: () => import("../app/wrappers/SelecaoDetalheView") },
  settings: { gate: "session", params: {}, load: () => import("../app/wrappers/SettingsView") },
  "gtv-upload": { gate: "session", params: {}, load: () => import("../app/wrappers/GtvUploadView") },
  "gtv-video": { gate: "session", params: { id: number }, load: () => import("../app/wrappers/GtvVideoView") },
  "gtv-categoria": {
    gate: "session",
    params: { id: optNumber, proximaOrdem: { kind: "optNumber", fallback: 0 } },
    load: () => import("../app/wrappers/GtvCategoriaView"),
  },
  "foto-editor": { gate: "loading", params: { url: optText, nome: text("Foto") }, load: () => import("../app/wrappers/FotoEditorView") },
  "photo-preview": {
    gate: "loading",
    params: { url: optText, nome: optText, fotoId: optNumber, galeriaId: optNumber, provider: optText, urlAlta: optText,
      faceCount: optNumber },
    load: () => import("../app/wrappers/PhotoPreviewView"),
  },
} as const satisfies Record<string, ViewEntry>;

export type ViewKey = keyof typeof VIEWS;

export const isViewKey = (view: string): view is ViewKey => Object.hasOwn(VIEWS, view);

/** Reads a view's parameters from the page's query, as its spec says. */
export function readViewParams(view: ViewKey, query: URLSearchParams): ParamValues {
  const values: ParamValues = {};
  for (const [key, spec] of Object.entries(VIEWS[view].params as Record<string, ParamSpec>)) {
    const raw = query.get(key);
    switch (spec.kind) {
      case "number":
        values[key] = raw === null ? 0 : Number(raw);
        break;
      case "optNumber":
        if (raw !== null && raw !== "") values[key] = Number(raw);
        else if (spec.fallback !== undefined) values[key] = spec.fallback;
        break;
      case "text":
        values[key] = raw || spec.fallback;
        break;
      case "optText":
        if (raw !== null && raw !== "") values[key] = raw;
        break;
    }
  }
  return values;
}

/**
 * The page of a child window: "index.html?" and the query, `view` first, then each parameter of
 * the view's spec whose value is present (null and undefined are left out, 0 is kept), every value
 * URL-encoded.
 */
export function viewUrl(view: ViewKey, values: Readonly<Record<string, unknown>>): string {
  const parts = [`view=${encodeURIComponent(view)}`];
  for (const key of Object.keys(VIEWS[view].params)) {
    const value = values[key];
    if (value === null || value === undefined) continue;
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`);
  }
  return `index.html?${parts.join("&")}`;
}
