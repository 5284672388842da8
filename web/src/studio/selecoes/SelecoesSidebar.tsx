import { useState } from "react";
import { Icon, PlusIcon, Spinner } from "../../ui";
import type { Id, Selecao } from "../types";
import { matchesSearch, useUploadSummary } from "../shared/hooks";
import { SELECAO_FILTERS, selecaoStatusClass, selecaoStatusLabel } from "../shared/status";
import { Avatar, SkeletonRows, StatusChips, StatusDot } from "../shared/ui";

export type SelecoesSidebarProps = {
  selecoes: Selecao[];
  loading: boolean;
  selectedId: Id | null;
  statusFilter: string | undefined;
  onStatusFilter: (status: string | undefined) => void;
  onSelect: (id: Id) => void;
  onHome: () => void;
  onNova: () => void;
};

export function SelecoesSidebar({ selecoes, loading, selectedId, statusFilter, onStatusFilter, onSelect, onHome, onNova }: SelecoesSidebarProps) {
  const [search, setSearch] = useState("");
  const uploads = useUploadSummary();
  const shown = selecoes.filter((s) => matchesSearch(search, s.formando_nome, s.servico_nome, String(s.id)));
  return (
    <aside className="st-side">
      <div className="st-side__head">
        <h2>Seleções</h2>
        <button type="button" className="icon-btn" title="Página inicial" aria-label="Página inicial" onClick={onHome}>
          <Icon name="Home" size={18} />
        </button>
        <button type="button" className="icon-btn st-side__add" title="Nova seleção" aria-label="Nova seleção" onClick={onNova}>
          <PlusIcon size={18} />
        </button>
      </div>
      <input className="input st-side__search" placeholder="Buscar formando ou serviço…" value={search} onChange={(e) => setSearch(e.target.value)} />
      <StatusChips filters={SELECAO_FILTERS} value={statusFilter} onChange={onStatusFilter} />
      <div className="st-side__list">
        {loading ? (
          <SkeletonRows count={6} />
        ) : shown.length === 0 ? (
          <p className="st-side__empty">Nenhuma seleção encontrada</p>
        ) : (
          shown.map((s) => {
            const active = uploads.activeCount("selecao", Number(s.id));
            const selected = selectedId !== null && String(selectedId) === String(s.id);
            return (
              <button
                key={String(s.id)}
                type="button"
                className={selected ? "st-side__row st-side__row--active" : "st-side__row"}
                aria-current={selected || undefined}
                onClick={() => onSelect(s.id)}
              >
                <Avatar src={s.formando_avatar} name={s.formando_nome} size={34} />
                <span className="st-side__rowtext">
                  <strong>{s.formando_nome || `Seleção #${s.id}`}</strong>
                  <small>
                    <StatusDot cls={selecaoStatusClass(s.status)} /> {selecaoStatusLabel(s.status)}
                    {" · "}
                    {s.total_fotos ?? 0}
                    {" fotos"}
                  </small>
                </span>
                {active > 0 && <Spinner size={14} className="st-side__spin" />}
              </button>
            );
          })
        )}
      </div>
    </aside>
  );
}
