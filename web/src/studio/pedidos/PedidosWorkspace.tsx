// The "pedidos" section: the orders graduates placed in galleries, by status, and one order.

import { useState } from "react";
import { useLoad } from "../../lib/useLoad";
import type { Id, Pedido } from "../types";
import { useStudioApi } from "../shared/hooks";
import { PedidosSidebar } from "./PedidosSidebar";
import { PedidoView } from "./PedidoView";
import "../studio.css";

const NO_PEDIDOS: Pedido[] = [];

export function PedidosWorkspace() {
  const studio = useStudioApi();
  const [statusFilter, setStatusFilter] = useState<string | undefined>(undefined);
  // The filter whose request last answered: the list's skeleton shows until the chosen filter has
  // answered, not while a change elsewhere reloads it.
  const [loadedFilter, setLoadedFilter] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<Id | null>(null);
  const filterKey = statusFilter ?? "";
  const list = useLoad(
    (signal) =>
      studio.listPedidos(statusFilter ? { status: statusFilter } : {}, { signal }).finally(() => {
        // On a failure the previous list stays.
        if (!signal.aborted) setLoadedFilter(filterKey);
      }),
    [studio, statusFilter],
  );
  const pedidos = list.data ?? NO_PEDIDOS;

  return (
    <div className="workspace st-ws">
      <PedidosSidebar
        pedidos={pedidos}
        loading={loadedFilter !== filterKey}
        selectedId={selectedId}
        statusFilter={statusFilter}
        onStatusFilter={setStatusFilter}
        onSelect={setSelectedId}
      />
      <main className="content st-ws__content">
        {selectedId !== null ? (
          <PedidoView key={String(selectedId)} pedidoId={selectedId} onChanged={list.reload} />
        ) : (
          <div className="st-placeholder">
            <strong>Selecione um pedido</strong>
            <span>Escolha um pedido de seleção na lista para ver as fotos escolhidas e gerenciar o status.</span>
          </div>
        )}
      </main>
    </div>
  );
}

export default PedidosWorkspace;
