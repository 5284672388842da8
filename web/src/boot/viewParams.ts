// The child views: one entry per `view` label with its gate and how its query parameters are read
// and written. The openers (shell/windows.ts) build their queries with `viewUrl` from the same
// entries that the router reads them with, so the two cannot disagree.
//
// No components here: app/views.ts maps each label to its lazily loaded wrapper.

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
};

export const VIEWS = {
  "formando-fotos": {
    gate: "session",
    params: { galeriaId: number, usuarioId: number, formandoId: number, nome: text("Formando"),
      leiturasRestantes: optNumber, leiturasLimite: optNumber },
  },
  "editar-vinculos": {
    gate: "session",
    params: { galeriaId: number, usuarioId: number, nome: text("Formando") },
  },
  "producao-detalhe": {
    gate: "session",
    params: { selecaoId: number, tab: optText },
  },
  prazos: { gate: "session", params: {} },
  "nova-galeria": { gate: "session", params: {} },
  "editar-galeria": { gate: "session", params: { id: number } },
  "nova-selecao": { gate: "session", params: {} },
  "nova-entrega": { gate: "session", params: {} },
  "agenda-detalhe": { gate: "session", params: { id: number } },
  "selecao-detalhe": { gate: "session", params: { id: number } },
  settings: { gate: "session", params: {} },
  "gtv-upload": { gate: "session", params: {} },
  "gtv-video": { gate: "session", params: { id: number } },
  "gtv-categoria": {
    gate: "session",
    params: { id: optNumber, proximaOrdem: { kind: "optNumber", fallback: 0 } },
  },
  "foto-editor": { gate: "loading", params: { url: optText, nome: text("Foto") } },
  "photo-preview": {
    gate: "loading",
    params: { url: optText, nome: optText, fotoId: optNumber, galeriaId: optNumber, provider: optText, urlAlta: optText,
      faceCount: optNumber },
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
