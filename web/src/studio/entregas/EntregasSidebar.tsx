import { Icon, PlusIcon, Spinner } from "../../ui";
import type { Entrega, Id } from "../types";
import { useUploadSummary } from "../shared/hooks";
import { ENTREGA_FILTERS, entregaStatusClass } from "../shared/status";
import { Avatar, SkeletonRows, StatusChips, StatusDot } from "../shared/ui";

export type EntregasSidebarProps = {
  entregas: Entrega[];
  loading: boolean;
  selectedId: Id | null;
  statusFilter: string | undefined;
  onStatusFilter: (status: string | undefined) => void;
  search: string;
  onSearch: (search: string) => void;
  onSelect: (id: Id) => void;
  onHome: () => void;
  onNova: () => void;
};

export function EntregasSidebar(props: EntregasSidebarProps) {
  const { entregas, loading, selectedId, statusFilter, onStatusFilter, search, onSearch, onSelect, onHome, onNova } = props;
  const uploads = useUploadSummary();
  return (
    <aside className="st-side">
      <div className="st-side__head">
        <h2>Entregas</h2>
        <button type="button" className="icon-btn" title="Página inicial" aria-label="Página inicial" onClick={onHome}>
          <Icon name="Home" size={18} />
        </button>
        <button type="button" className="icon-btn st-side__add" title="Adicionar entrega" aria-label="Adicionar entrega" onClick={onNova}>
          <PlusIcon size={18} />
        </button>
      </div>
      <input className="input st-side__search" placeholder="Buscar formando…" value={search} onChange={(e) => onSearch(e.target.value)} />
      <StatusChips filters={ENTREGA_FILTERS} value={statusFilter} onChange={onStatusFilter} />
      <div className="st-side__list">
        {loading ? (
          <SkeletonRows count={6} />
        ) : entregas.length === 0 ? (
          <p className="st-side__empty">Nenhuma entrega encontrada</p>
        ) : (
          entregas.map((e) => {
            const selected = selectedId !== null && String(selectedId) === String(e.Id);
            return (
              <button
                key={String(e.Id)}
                type="button"
                className={selected ? "st-side__row st-side__row--active" : "st-side__row"}
                aria-current={selected || undefined}
                onClick={() => onSelect(e.Id)}
              >
                <Avatar src={e.formando_avatar} name={e.formando_nome} size={34} />
                <span className="st-side__rowtext">
                  <strong>{e.formando_nome || `Entrega #${e.Id}`}</strong>
                  <small>
                    <StatusDot cls={entregaStatusClass(e.Status)} /> {e.Status}
                    {" · "}
                    {e.qtd_fotos ?? 0}
                    {" fotos"}
                  </small>
                </span>
                {uploads.activeCount("entrega", Number(e.Id)) > 0 && <Spinner size={14} className="st-side__spin" />}
              </button>
            );
          })
        )}
      </div>
    </aside>
  );
}
