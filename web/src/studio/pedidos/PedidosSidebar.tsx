import { useState } from "react";
import { Icon } from "../../ui";
import type { Id, Pedido } from "../types";
import { matchesSearch } from "../shared/hooks";
import { PEDIDO_FILTERS, pedidoStatusClass, pedidoStatusLabel } from "../shared/status";
import { SkeletonRows, StatusChips, StatusDot } from "../shared/ui";

export type PedidosSidebarProps = {
  pedidos: Pedido[];
  loading: boolean;
  selectedId: Id | null;
  statusFilter: string | undefined;
  onStatusFilter: (status: string | undefined) => void;
  onSelect: (id: Id) => void;
};

export function PedidosSidebar({ pedidos, loading, selectedId, statusFilter, onStatusFilter, onSelect }: PedidosSidebarProps) {
  const [search, setSearch] = useState("");
  const shown = pedidos.filter((p) =>
    matchesSearch(search, p.formando_nome, p.formando_email, p.galeria_nome, p.numero_pedido === null || p.numero_pedido === undefined ? null : String(p.numero_pedido), String(p.id)),
  );
  return (
    <aside className="st-side">
      <div className="st-side__head">
        <h2>Pedidos de seleção</h2>
      </div>
      <input className="input st-side__search" placeholder="Buscar formando, galeria ou nº…" value={search} onChange={(e) => setSearch(e.target.value)} />
      <StatusChips filters={PEDIDO_FILTERS} value={statusFilter} onChange={onStatusFilter} />
      <div className="st-side__list">
        {loading ? (
          <SkeletonRows count={6} />
        ) : shown.length === 0 ? (
          <p className="st-side__empty">Nenhum pedido encontrado</p>
        ) : (
          shown.map((p) => {
            const selected = selectedId !== null && String(selectedId) === String(p.id);
            return (
              <button
                key={String(p.id)}
                type="button"
                className={selected ? "st-side__row st-side__row--active" : "st-side__row"}
                aria-current={selected || undefined}
                onClick={() => onSelect(p.id)}
              >
                <span className="st-avatar st-avatar--icon">
                  <Icon name="user" size={16} />
                </span>
                <span className="st-side__rowtext">
                  <strong>{p.formando_nome || `Pedido #${p.numero_pedido ?? p.id}`}</strong>
                  <small>
                    <StatusDot cls={pedidoStatusClass(p.status)} /> {pedidoStatusLabel(p.status)}
                    {" · "}
                    {p.total_fotos ?? 0}
                    {" fotos"}
                  </small>
                </span>
              </button>
            );
          })
        )}
      </div>
    </aside>
  );
}
