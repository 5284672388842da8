// The layout library's rules without the screen: a layout born from an art file, the list's order
// and filters, and the card's texts.

import { defaultConviteLayout, newConviteId } from "./layout";
import type { ConviteLayout } from "./types";

const round01 = (value: number) => Math.round(value * 10) / 10;
const clamp = (value: number, max: number) => Math.min(Math.max(0, value), Math.max(0, max));

/**
 * A company layout over an art image: a page 150 mm wide for a landscape art, else 100 mm, as
 * high as the art's proportion asks (whole millimetres), with the default elements moved inside.
 */
export function layoutFromArt(nome: string | null, dataUrl: string, largura: number, altura: number): ConviteLayout {
  const base = defaultConviteLayout(null);
  const pageW = largura > altura ? 150 : 100;
  const pageH = Math.max(1, Math.round((pageW * altura) / largura));
  return {
    ...base,
    nome: nome || "Layout a partir de arte",
    pagina: { ...base.pagina, largura: pageW, altura: pageH },
    arte: { ...base.arte, url: null, s3Key: null, dataUrl, largura, altura },
    elementos: base.elementos.map((el) => ({
      ...el,
      x: round01(clamp(el.x, pageW - el.largura)),
      y: round01(clamp(el.y, pageH - el.altura)),
    })),
  };
}

/** A copy for a new save: its own id, no server id, "(cópia)" after the name. */
export const duplicateLayout = (layout: ConviteLayout, changes: Partial<ConviteLayout> = {}): ConviteLayout => ({
  ...structuredClone(layout),
  id: newConviteId("tpl"),
  serverId: null,
  nome: `${layout.nome} (cópia)`,
  ...changes,
});

export type LibraryFilter = "todos" | "modelos" | "turmas";

/** Company models first, then the most recently changed. */
export function libraryOrder(a: ConviteLayout, b: ConviteLayout): number {
  const modelA = a.codigoTurmaId === null ? 0 : 1;
  const modelB = b.codigoTurmaId === null ? 0 : 1;
  if (modelA !== modelB) return modelA - modelB;
  return (Date.parse(b.atualizadoEm) || 0) - (Date.parse(a.atualizadoEm) || 0);
}

export function filterLibrary(layouts: readonly ConviteLayout[], filtro: LibraryFilter, busca: string): ConviteLayout[] {
  const termo = busca.trim().toLowerCase();
  return layouts
    .filter((l) => filtro === "todos" || (filtro === "modelos" ? l.codigoTurmaId === null : l.codigoTurmaId !== null))
    .filter((l) => !termo || [l.nome, l.descricao, l.turmaNome].some((t) => (t ?? "").toLowerCase().includes(termo)))
    .sort(libraryOrder);
}

const two = (n: number) => String(n).padStart(2, "0");

/** The card's second and third lines. */
export function layoutCardLines(layout: ConviteLayout): [string, string] {
  const dono = layout.codigoTurmaId === null ? "Modelo da empresa" : layout.turmaNome || `Turma ${layout.codigoTurmaId}`;
  const date = new Date(layout.atualizadoEm);
  const when = Number.isNaN(date.getTime()) ? "" : ` · ${two(date.getDate())}/${two(date.getMonth() + 1)}/${two(date.getFullYear() % 100)}`;
  return [`${dono}${layout.serverId === null ? " · só neste PC" : ""}`, `${layout.pagina.largura}×${layout.pagina.altura} mm${when}`];
}
