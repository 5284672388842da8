// The invitation rows of a class: the server's photo rows grouped per graduate, and what the
// operator already adjusted on them kept across reloads of the same class.

import type { ConviteFoto, ConviteItem, ConviteRow } from "./types";

const isOn = (flag: unknown) => flag === true || flag === 1 || flag === "1";

const collator = new Intl.Collator("pt-BR");

function fotoOf(row: ConviteRow): ConviteFoto | null {
  if (row.foto_id === null || row.foto_id === undefined) return null;
  return {
    fotoId: row.foto_id,
    nomeArquivo: row.nome_arquivo || `foto-${row.foto_id}`,
    url: row.url_original || null,
    thumbUrl: row.url_thumbnail || row.url_original || null,
    origem: row.origem === "galeria" ? "galeria" : isOn(row.convite) ? "convite" : "selecao",
  };
}

/** One row per graduate (photos in the server's order), sorted by name. */
export function itemsFromRows(rows: readonly ConviteRow[]): ConviteItem[] {
  const byId = new Map<string, ConviteItem>();
  rows.forEach((row, i) => {
    const id = row.formando_id != null ? `u${row.formando_id}` : row.selecao_id != null ? `s${row.selecao_id}` : `r${i}`;
    let item = byId.get(id);
    if (!item) {
      item = {
        id,
        formandoId: row.formando_id ?? null,
        formandoNome: row.formando_nome || "Sem nome",
        nomeConvite: row.nome_convite || null,
        email: row.formando_email || null,
        turmaNome: row.turma_nome || null,
        turmaCodigo: row.turma_codigo || null,
        selecaoId: row.selecao_id ?? null,
        fotos: [],
        enquadramento: {},
        overrides: {},
        incluir: true,
      };
      byId.set(id, item);
    }
    const foto = fotoOf(row);
    if (foto && !item.fotos.some((f) => f.fotoId === foto.fotoId)) item.fotos.push(foto);
  });
  return [...byId.values()].sort((a, b) => collator.compare(a.formandoNome, b.formandoNome));
}

/**
 * The fresh rows of a class reloaded: each keeps its earlier framing, overrides and inclusion, and
 * its earlier photo list (main photo choice, a file picked here) while the count is unchanged.
 */
export function keepAdjustments(fresh: readonly ConviteItem[], previous: readonly ConviteItem[]): ConviteItem[] {
  const before = new Map(previous.map((item) => [item.id, item]));
  return fresh.map((item) => {
    const old = before.get(item.id);
    if (!old) return item;
    return {
      ...item,
      enquadramento: old.enquadramento ?? {},
      overrides: old.overrides ?? {},
      incluir: old.incluir !== false,
      fotos: Array.isArray(old.fotos) && old.fotos.length === item.fotos.length ? old.fotos : item.fotos,
    };
  });
}

/** The name printed on a row's invitation. */
export const nomeImpresso = (item: ConviteItem): string => item.overrides.nome_convite || item.nomeConvite || item.formandoNome;

/** The overrides after the name dialog: each kept only when it says something new. */
export function withNomes(item: ConviteItem, nomeConvite: string, nome: string): ConviteItem {
  const overrides = { ...item.overrides };
  const full = nome.trim();
  const printed = nomeConvite.trim();
  if (full && full !== item.formandoNome) overrides.nome = full;
  else delete overrides.nome;
  if (printed && printed !== (item.nomeConvite || item.formandoNome)) overrides.nome_convite = printed;
  else delete overrides.nome_convite;
  return { ...item, overrides };
}

/** A row with one of its photos made the main one. */
export function withMainPhoto(item: ConviteItem, fotoId: number): ConviteItem {
  const chosen = item.fotos.find((f) => f.fotoId === fotoId);
  if (!chosen) return item;
  return { ...item, fotos: [chosen, ...item.fotos.filter((f) => f !== chosen)] };
}
