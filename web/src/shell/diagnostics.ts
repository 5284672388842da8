// The diagnostics log: a short local record of network events (failed calls, tier moves, probe
// results, manual tests) that support staff read in the settings window and receive with the
// support report. It lives in local storage, so it survives restarts and every window sees it.

import { DIAGNOSTICS_KEY } from "../lib/storageKeys";

export { DIAGNOSTICS_KEY };
export const DIAGNOSTICS_CAPACITY = 300;
export const ROUTE_LIMIT = 80;
export const RESPONSE_LIMIT = 800;
// Repeats of one event closer together than this fold into a single entry.
export const MERGE_WINDOW_MS = 5_000;

export type Severity = "ok" | "aviso" | "erro";

export type DiagnosticEntry = {
  tipo: string;
  severidade: Severity;
  base?: string;
  rota?: string;
  status?: number;
  mensagem: string;
  resposta?: string;
  detalhe?: string;
  em: number;
  repetidos?: number;
};

export type DiagnosticInput = Omit<DiagnosticEntry, "em" | "repetidos">;

export type DiagnosticsLog = {
  logDiagnostic(entry: DiagnosticInput): void;
  /** The window's copy of the log, newest first. */
  readDiagnostics(): DiagnosticEntry[];
  /** Drops the window's copy and reads the stored log again. */
  reloadDiagnostics(): DiagnosticEntry[];
};

/** Nothing for a missing or blank text; otherwise trimmed, and cut at 800 characters with a mark. */
export function trimDiagnosticText(text: string | null | undefined): string | undefined {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return undefined;
  return trimmed.length > RESPONSE_LIMIT ? `${trimmed.slice(0, RESPONSE_LIMIT)}\n[…]` : trimmed;
}

/** "GET /api/x" from a method and a path: the query string goes, and long routes are cut at 80. */
export function routeText(method: string, path: string): string {
  const route = `${method} ${path.split("?")[0]}`;
  return route.length > ROUTE_LIMIT ? `${route.slice(0, ROUTE_LIMIT)}…` : route;
}

type LogStorage = Pick<Storage, "getItem" | "setItem">;

function parseStored(raw: string | null): DiagnosticEntry[] {
  if (!raw) return [];
  try {
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value)
      ? value.filter((e): e is DiagnosticEntry => typeof e === "object" && e !== null && !Array.isArray(e))
      : [];
  } catch {
    return [];
  }
}

const sameEvent = (a: DiagnosticEntry, b: DiagnosticInput) =>
  a.tipo === b.tipo && a.rota === b.rota && a.base === b.base && a.status === b.status;

// storage is absent where the page has no local storage; the log then lives in memory only.
export function createDiagnosticsLog(storage: LogStorage | undefined): DiagnosticsLog {
  let cached: DiagnosticEntry[] | undefined;
  // After a failed write the stored log lags behind this window's copy, which then stays the truth.
  let unsaved = false;

  const readStored = (): DiagnosticEntry[] | undefined => {
    try {
      return storage ? parseStored(storage.getItem(DIAGNOSTICS_KEY)) : undefined;
    } catch {
      return undefined;
    }
  };

  const readDiagnostics = () => (cached ??= readStored() ?? []);

  const logDiagnostic = (input: DiagnosticInput) => {
    // Other windows write the same key: start from what is stored now, not from this window's
    // older copy, or their entries since our last read would be overwritten.
    const list = (unsaved ? cached : readStored()) ?? readDiagnostics();
    const now = Date.now();
    const newest = list[0];
    const entry: DiagnosticEntry = { ...input, em: now };
    if (newest && sameEvent(newest, input) && now - newest.em < MERGE_WINDOW_MS) {
      cached = [{ ...entry, repetidos: (newest.repetidos ?? 1) + 1 }, ...list.slice(1)];
    } else {
      cached = [entry, ...list].slice(0, DIAGNOSTICS_CAPACITY);
    }
    try {
      storage?.setItem(DIAGNOSTICS_KEY, JSON.stringify(cached));
      unsaved = false;
    } catch {
      unsaved = true;
    }
  };

  const reloadDiagnostics = () => {
    cached = undefined;
    unsaved = false;
    return readDiagnostics();
  };

  return { logDiagnostic, readDiagnostics, reloadDiagnostics };
}
