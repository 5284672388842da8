// The rules of the production board: grouping cards by column, where a dropped card lands, bulk
// moves, the reorganising sort keys, the list view's sort and the column flags. Pure: every
// function answers new arrays and leaves its inputs alone.

import { toDate } from "../../lib/format";
import type { Id, KanbanCard, KanbanColuna, Selecao } from "../types";

export const sameId = (a: Id | null | undefined, b: Id | null | undefined) =>
  a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b);

export const isSet = (flag: unknown) => flag === true || flag === 1 || flag === "1";

/** The cards of each column, by `ordem` ascending; columns without cards get an empty list. */
export function groupCards(colunas: readonly KanbanColuna[], cards: readonly KanbanCard[]): Map<string, KanbanCard[]> {
  const groups = new Map<string, KanbanCard[]>(colunas.map((c) => [String(c.id), []]));
  for (const card of cards) groups.get(String(card.coluna_id))?.push(card);
  for (const list of groups.values()) list.sort((a, b) => a.ordem - b.ordem);
  return groups;
}

/** The column where finished selections are delivered: the first finishing column, else the last. */
export function deliveryColumnOf(colunas: readonly KanbanColuna[]): KanbanColuna | null {
  return colunas.find((c) => isSet(c.finaliza_selecao)) ?? colunas[colunas.length - 1] ?? null;
}

export type DropTarget = { colunaId: Id; beforeId?: Id | null };

export type Ordem = { selecao_id: Id; ordem: number };

export type MovePlan = {
  cards: KanbanCard[];
  /** Where the card landed in the target column. */
  position: number;
  /** Set when the card left its column: the move request to send first. */
  move: { selecao_id: Id; coluna_destino_id: Id; ordem: number } | null;
  /** The target column's ids numbered 0..n-1, always sent. */
  ordens: Ordem[];
};

/**
 * One card dropped on a column (to its end) or on a card (before it). The position is the index of
 * the card dropped on in the target column as it stood before the move, so a card dragged down its
 * own column lands after the card it was dropped on. The column the card left keeps its numbers.
 */
export function planMove(cards: readonly KanbanCard[], movedId: Id, target: DropTarget, nowIso: string): MovePlan | null {
  const moved = cards.find((c) => sameId(c.selecao_id, movedId));
  if (!moved) return null;
  const before = cards.filter((c) => sameId(c.coluna_id, target.colunaId)).sort((a, b) => a.ordem - b.ordem);
  const remaining = before.filter((c) => c !== moved);
  const dropIndex = target.beforeId == null ? -1 : before.findIndex((c) => sameId(c.selecao_id, target.beforeId));
  const position = Math.min(dropIndex < 0 ? remaining.length : dropIndex, remaining.length);
  const ordered = [...remaining.slice(0, position), moved, ...remaining.slice(position)];
  const changedColumn = !sameId(moved.coluna_id, target.colunaId);
  const index = new Map(ordered.map((c, i) => [c, i]));
  const next = cards.map((c) => {
    if (c === moved) return { ...c, coluna_id: target.colunaId, ordem: position, moved_at: nowIso };
    const i = index.get(c);
    return i === undefined ? c : { ...c, ordem: i };
  });
  return {
    cards: next,
    position,
    move: changedColumn ? { selecao_id: moved.selecao_id, coluna_destino_id: target.colunaId, ordem: position } : null,
    ordens: ordered.map((c, i) => ({ selecao_id: c.selecao_id, ordem: i })),
  };
}

/** The marked cards (sorted by `ordem`) appended to the target column, stamped as moved now. */
export function planBulkMove(cards: readonly KanbanCard[], marked: ReadonlySet<string>, colunaId: Id, nowIso: string) {
  const moving = cards.filter((c) => marked.has(String(c.selecao_id))).sort((a, b) => a.ordem - b.ordem);
  const staying = cards.filter((c) => sameId(c.coluna_id, colunaId) && !marked.has(String(c.selecao_id)));
  const base = staying.reduce((max, c) => Math.max(max, c.ordem + 1), 0);
  const at = new Map(moving.map((c, i) => [c, base + i]));
  return {
    ids: moving.map((c) => c.selecao_id),
    cards: cards.map((c) => (at.has(c) ? { ...c, coluna_id: colunaId, ordem: at.get(c)!, moved_at: nowIso } : c)),
  };
}

// Reorganising ("Reorganizar "). Labels hold two blanks after the first word.
export type SortKey =
  | "envio_desc" | "envio_asc" | "selecao_desc" | "selecao_asc" | "ensaio_desc" | "ensaio_asc" | "prazo" | "nome_az" | "nome_za";

export const SORT_KEYS: readonly { key: SortKey; label: string }[] = [
  { key: "envio_desc", label: "Envio — mais recente primeiro" },
  { key: "envio_asc", label: "Envio — mais antigo primeiro" },
  { key: "selecao_desc", label: "Seleção — mais recente primeiro" },
  { key: "selecao_asc", label: "Seleção — mais antiga primeiro" },
  { key: "ensaio_desc", label: "Ensaio — mais recente primeiro" },
  { key: "ensaio_asc", label: "Ensaio — mais antigo primeiro" },
  { key: "prazo", label: "Prazo — urgentes primeiro" },
  { key: "nome_az", label: "Nome — A → Z" },
  { key: "nome_za", label: "Nome — Z → A" },
];

/** A date's milliseconds; a missing or invalid date counts as the epoch. */
export function timeOf(value: string | null | undefined): number {
  if (!value) return 0;
  const t = toDate(value).getTime();
  return Number.isNaN(t) ? 0 : t;
}

const byName = (a: string, b: string) => a.localeCompare(b, "pt-BR");

function compareFor(key: SortKey, summaries: ReadonlyMap<string, Selecao>) {
  const s = (card: KanbanCard) => summaries.get(String(card.selecao_id));
  const date = (field: "data_envio" | "data_conclusao" | "created_at") => (card: KanbanCard) => timeOf(s(card)?.[field]);
  const name = (card: KanbanCard) => s(card)?.formando_nome ?? "";
  const asc = (f: (c: KanbanCard) => number) => (a: KanbanCard, b: KanbanCard) => f(a) - f(b);
  const desc = (f: (c: KanbanCard) => number) => (a: KanbanCard, b: KanbanCard) => f(b) - f(a);
  switch (key) {
    case "envio_desc": return desc(date("data_envio"));
    case "envio_asc": return asc(date("data_envio"));
    case "selecao_desc": return desc(date("data_conclusao"));
    case "selecao_asc": return asc(date("data_conclusao"));
    case "ensaio_desc": return desc(date("created_at"));
    case "ensaio_asc": return asc(date("created_at"));
    case "prazo": return asc((c) => timeOf(c.entrada_producao || c.moved_at));
    case "nome_az": return (a: KanbanCard, b: KanbanCard) => byName(name(a), name(b));
    case "nome_za": return (a: KanbanCard, b: KanbanCard) => byName(name(b), name(a));
  }
}

/** Every column's cards in the key's order, numbered 0..n-1; `ordens` holds all of them. */
export function reorganize(colunas: readonly KanbanColuna[], cards: readonly KanbanCard[], key: SortKey,
  summaries: ReadonlyMap<string, Selecao>): { cards: KanbanCard[]; ordens: Ordem[] } {
  const compare = compareFor(key, summaries);
  const out: KanbanCard[] = [];
  const ordens: Ordem[] = [];
  for (const list of groupCards(colunas, cards).values()) {
    [...list].sort(compare).forEach((c, i) => {
      out.push({ ...c, ordem: i });
      ordens.push({ selecao_id: c.selecao_id, ordem: i });
    });
  }
  // Cards of columns the board does not know stay as they were.
  const known = new Set(out.map((c) => String(c.selecao_id)));
  return { cards: [...out, ...cards.filter((c) => !known.has(String(c.selecao_id)))], ordens };
}

/** The flag set on one column and cleared on every other (one entry and one finishing column). */
export function withExclusiveFlag(colunas: readonly KanbanColuna[], colunaId: Id, flag: "recebe_selecao" | "finaliza_selecao") {
  return colunas.map((c) => ({ ...c, [flag]: sameId(c.id, colunaId) }));
}

/** The column swapped with its neighbour; null at the ends. */
export function swapColumn(colunas: readonly KanbanColuna[], colunaId: Id, dir: -1 | 1): KanbanColuna[] | null {
  const i = colunas.findIndex((c) => sameId(c.id, colunaId));
  const j = i + dir;
  if (i < 0 || j < 0 || j >= colunas.length) return null;
  const next = [...colunas];
  [next[i], next[j]] = [next[j]!, next[i]!];
  return next;
}

// The list view.
export type ListSortKey = "nome" | "turma" | "data_envio" | "fotos" | "etapa";
export type ListSort = { key: ListSortKey; dir: "asc" | "desc" };

export type ListRow = { card: KanbanCard; selecao: Selecao | undefined; coluna: KanbanColuna | undefined };

export const rowName = (row: ListRow) => row.selecao?.formando_nome || `Seleção #${row.card.selecao_id}`;

/** Clicking the current key reverses it; another key sorts ascending. */
export const nextListSort = (sort: ListSort, key: ListSortKey): ListSort =>
  sort.key === key ? { key, dir: sort.dir === "asc" ? "desc" : "asc" } : { key, dir: "asc" };

export function filterAndSortRows(rows: readonly ListRow[], search: string, colunaId: string, sort: ListSort): ListRow[] {
  const needle = search.trim().toLowerCase();
  const kept = rows.filter((row) => {
    if (colunaId && String(row.card.coluna_id) !== colunaId) return false;
    if (!needle) return true;
    const s = row.selecao;
    return [rowName(row), s?.turma_nome, s?.servico_nome].some((t) => (t ?? "").toLowerCase().includes(needle));
  });
  const value = (row: ListRow): string | number => {
    switch (sort.key) {
      case "nome": return rowName(row);
      case "turma": return row.selecao?.turma_nome ?? "";
      case "data_envio": return timeOf(row.selecao?.data_envio);
      case "fotos": return Number(row.selecao?.fotos_selecionadas ?? 0);
      case "etapa": return row.coluna?.nome ?? "";
    }
  };
  const sign = sort.dir === "asc" ? 1 : -1;
  return [...kept].sort((a, b) => {
    const va = value(a);
    const vb = value(b);
    return sign * (typeof va === "number" && typeof vb === "number" ? va - vb : byName(String(va), String(vb)));
  });
}

/** The selected share of the photos, as a whole percent (0 without photos). */
export function selectedPercent(selecao: Selecao | undefined): number {
  const total = Number(selecao?.total_fotos ?? 0);
  if (!(total > 0)) return 0;
  return Math.round((Number(selecao?.fotos_selecionadas ?? 0) / total) * 100);
}
