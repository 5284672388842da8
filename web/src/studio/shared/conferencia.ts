// The conference of a selection against a delivery: which of the photos the graduate selected
// already have a delivered file. Names compare without their extension and case, because the
// studio delivers edited files that often change both (foto01.jpeg becomes FOTO01.JPG). Pure.

import type { SelecaoFoto } from "../types";
import { isOn } from "./status";

/** The name trimmed and in upper case, cut before its last dot unless that dot starts the name. */
export function conferenceKey(name: string | null | undefined): string {
  const upper = (name ?? "").trim().toUpperCase();
  const dot = upper.lastIndexOf(".");
  return dot > 0 ? upper.slice(0, dot) : upper;
}

export type Conferencia = { selecionadas: SelecaoFoto[]; enviadas: SelecaoFoto[]; faltantes: SelecaoFoto[] };

export function compareSelecao(fotos: readonly SelecaoFoto[], deliveredNames: readonly string[]): Conferencia {
  const delivered = new Set(deliveredNames.map(conferenceKey));
  const selecionadas = fotos.filter((f) => isOn(f.selecionada));
  const enviadas: SelecaoFoto[] = [];
  const faltantes: SelecaoFoto[] = [];
  for (const foto of selecionadas) (delivered.has(conferenceKey(foto.nome_arquivo)) ? enviadas : faltantes).push(foto);
  return { selecionadas, enviadas, faltantes };
}
