// The board as a table ("Lista"): search, a column filter and sortable headers.

import { useMemo, useState } from "react";
import { formatShortDate } from "../../lib/format";
import type { KanbanCard, KanbanColuna, NivelPrazo, Selecao } from "../types";
import { filterAndSortRows, nextListSort, rowName, type ListRow, type ListSort, type ListSortKey } from "./board";
import { DEFAULT_COLUMN_COLOR } from "./BoardColumn";
import { deadlineLevelOf } from "./deadline";

type Props = {
  colunas: readonly KanbanColuna[];
  cards: readonly KanbanCard[];
  summaries: ReadonlyMap<string, Selecao>;
  levels: readonly NivelPrazo[];
  onOpen: (card: KanbanCard) => void;
};

const HEADERS: readonly [ListSortKey, string][] = [
  ["nome", "Nome"],
  ["turma", "Turma"],
  ["data_envio", "Data envio"],
  ["fotos", "Fotos"],
  ["etapa", "Etapa"],
];

export function ListView({ colunas, cards, summaries, levels, onOpen }: Props) {
  const [search, setSearch] = useState("");
  const [colunaId, setColunaId] = useState("");
  const [sort, setSort] = useState<ListSort>({ key: "nome", dir: "asc" });
  const byId = useMemo(() => new Map(colunas.map((c) => [String(c.id), c])), [colunas]);
  const rows = useMemo(() => {
    const all: ListRow[] = cards.map((card) => ({
      card,
      selecao: summaries.get(String(card.selecao_id)),
      coluna: byId.get(String(card.coluna_id)),
    }));
    return filterAndSortRows(all, search, colunaId, sort);
  }, [cards, summaries, byId, search, colunaId, sort]);

  return (
    <div className="kb-list">
      <div className="kb-list__tools">
        <input className="input kb-list__search" placeholder="Buscar por nome, turma ou serviço…" value={search}
          onChange={(e) => setSearch(e.target.value)} />
        <select className="input kb-list__filter" aria-label="Etapa" value={colunaId} onChange={(e) => setColunaId(e.target.value)}>
          <option value="">Todas as etapas</option>
          {colunas.map((c) => <option key={String(c.id)} value={String(c.id)}>{c.nome}</option>)}
        </select>
        <span className="muted">{rows.length} registro(s)</span>
      </div>
      <table className="kb-table panel">
        <thead>
          <tr>
            {HEADERS.map(([key, label]) => (
              <th key={key} aria-sort={sort.key === key ? (sort.dir === "asc" ? "ascending" : "descending") : undefined}>
                <button type="button" className="kb-table__sort" onClick={() => setSort((s) => nextListSort(s, key))}>
                  {label}
                  {sort.key === key && <span className="kb-table__dir">{sort.dir === "asc" ? "▲" : "▼"}</span>}
                </button>
              </th>
            ))}
            <th />
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr><td colSpan={6} className="kb-table__empty">Nenhuma seleção em produção.</td></tr>
          ) : (
            rows.map((row) => {
              const level = deadlineLevelOf(row.card.entrada_producao, row.card.moved_at, levels);
              const cor = row.coluna?.cor || DEFAULT_COLUMN_COLOR;
              return (
                <tr key={String(row.card.selecao_id)}>
                  <td>
                    {level && <span className="kb-dot" title={level.label} style={{ background: level.cor }} />}
                    {rowName(row)}
                  </td>
                  <td>{row.selecao?.turma_nome ?? ""}</td>
                  <td>{formatShortDate(row.selecao?.data_envio)}</td>
                  <td>{`${row.selecao?.fotos_selecionadas ?? 0}/${row.selecao?.total_fotos ?? 0}`}</td>
                  <td>{row.coluna && <span className="kb-tag" style={{ color: cor, borderColor: cor }}>{row.coluna.nome}</span>}</td>
                  <td><button type="button" className="btn btn--ghost btn--sm" onClick={() => onOpen(row.card)}>Detalhes</button></td>
                </tr>
              );
            })
          )}
        </tbody>
      </table>
    </div>
  );
}
