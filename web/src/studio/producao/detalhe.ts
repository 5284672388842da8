// The rules of the production detail: the archive's default name, the name lists for editing
// software and file searches, the missing-photos question and the order of finishing a delivery.
// Pure: the finish takes the API calls it makes as parameters.

import type { Id } from "../types";

/** "{name}_fotos_alta.zip", with the characters no file name may hold turned into "_". */
export const zipNameFor = (name: string) => `${name.replace(/[\\/:*?"<>|]/g, "_")}_fotos_alta.zip`;

/** The name cut before its last ".", unless that dot starts the name (".foto" stays whole). */
export function nameWithoutExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

export type CopyKey = "plain" | "lightroom" | "lightroom-newline" | "windows-search" | "mac-search";

export const COPY_FORMATS: readonly { key: CopyKey; label: string; title: string; separator: string }[] = [
  { key: "plain", label: "Copiar Lista", title: "Copiar lista de nomes", separator: ", " },
  { key: "lightroom", label: "Lightroom", title: "Nomes sem extensão, separados por vírgula", separator: ", " },
  { key: "lightroom-newline", label: "Lightroom (linha)", title: "Nomes sem extensão, um por linha", separator: "\n" },
  { key: "windows-search", label: "Windows", title: "Cole na busca do Explorer (operador OR)", separator: " OR " },
  { key: "mac-search", label: "Mac", title: "Cole na busca do Finder/Spotlight (operador OR)", separator: " OR " },
];

export function copyTextFor(key: CopyKey, names: readonly string[]): string {
  const format = COPY_FORMATS.find((f) => f.key === key) ?? COPY_FORMATS[0]!;
  return names.map(nameWithoutExtension).join(format.separator);
}

/** The question before finishing a delivery that lacks some of the graduate's chosen photos. */
export function missingMessage(missing: readonly string[]): string {
  const shown = missing.slice(0, 5).join(", ");
  const more = missing.length > 5 ? ` e mais ${missing.length - 5}…` : "";
  return `Ainda faltam ${missing.length} foto(s) selecionadas pelo formando serem enviadas (${shown}${more}). Deseja finalizar a entrega mesmo assim?`;
}

export type FinishCalls = {
  notifyEntrega(entregaId: Id): Promise<unknown>;
  updateEntrega(entregaId: Id, patch: { status: string }): Promise<unknown>;
  darBaixa(selecaoId: Id): Promise<unknown>;
};

/**
 * Notifies the graduate (a failure there does not stop the finish), marks the delivery delivered,
 * then takes the selection off the board. A failure of the last two rejects before the next step.
 */
export async function finishDelivery(calls: FinishCalls, entregaId: Id, selecaoId: Id): Promise<void> {
  try {
    await calls.notifyEntrega(entregaId);
  } catch {
    // The graduate can still open the delivery from the studio's own link.
  }
  await calls.updateEntrega(entregaId, { status: "Entregue" });
  await calls.darBaixa(selecaoId);
}

/** The ZIP progress as a whole percent; 0 while the total is unknown. */
export const zipPercent = (p: { done: number; total: number } | null) => (p && p.total > 0 ? Math.round((p.done / p.total) * 100) : 0);
