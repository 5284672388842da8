// The invitation flow's last choices per tenant. Several steps write their own keys: each write
// merges into what is stored, so a step never drops another's choices.

import { convitePrefsKey } from "../../lib/storageKeys";

export type ConvitePrefs = {
  codigoTurmaId: number | null;
  pastaDestino: string | null;
  formato: "jpg" | "png";
  qualidade: number;
  pdfModo: "pagina" | "folha";
  pdfFolha: string;
  pdfMargem: number;
  pdfEspacamento: number;
  pdfMarcasCorte: boolean;
};

export const defaultConvitePrefs = (): ConvitePrefs => ({
  codigoTurmaId: null,
  pastaDestino: null,
  formato: "jpg",
  qualidade: 0.95,
  pdfModo: "folha",
  pdfFolha: "A4 retrato",
  pdfMargem: 10,
  pdfEspacamento: 4,
  pdfMarcasCorte: true,
});

const stored = (storage: Storage | undefined, tenantId: string): Record<string, unknown> => {
  try {
    const value: unknown = JSON.parse(storage?.getItem(convitePrefsKey(tenantId)) ?? "null");
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
};

/** The defaults overlaid with what is stored. */
export function readConvitePrefs(storage: Storage | undefined, tenantId: string): ConvitePrefs {
  return { ...defaultConvitePrefs(), ...stored(storage, tenantId) } as ConvitePrefs;
}

/** Merges the given keys into the stored object; a failed write is ignored. */
export function writeConvitePrefs(storage: Storage | undefined, tenantId: string, change: Partial<ConvitePrefs>): void {
  try {
    storage?.setItem(convitePrefsKey(tenantId), JSON.stringify({ ...stored(storage, tenantId), ...change }));
  } catch {
    /* the preferences are a convenience: the flow goes on without them */
  }
}
