// The "pedidos" section: the orders graduates placed in galleries, by status, and one order.

import { useCallback, useEffect, useState } from "react";
import type { Id, Pedido } from "../types";
import { useStudioApi } from "../shared/hooks";
import { PedidosSidebar } from "./PedidosSidebar";
import { PedidoView } from "./PedidoView";
import "../studio.css";

export function PedidosWorkspace() {
  const studio = useStudioApi();
  const [statusFilter, setStatusFilter] = useState<string | undefined>(undefined);
  const [pedidos, setPedidos] = useState<Pedido[]>([]);
  const [loadedFilter, setLoadedFilter] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<Id | null>(null);
  const [tick, setTick] = useState(0);
  const reload = useCallback(() => setTick((t) => t + 1), []);
  const filterKey = statusFilter ?? "";

  useEffect(() => {
    const controller = new AbortController();
    studio.listPedidos(statusFilter ? { status: statusFilter } : {}, { signal: controller.signal }).then(
      (list) => {
        if (controller.signal.aborted) return;
        setPedidos(list);
        setLoadedFilter(filterKey);
      },
      () => {
        // The previous list stays.
        if (!controller.signal.aborted) setLoadedFilter(filterKey);
      },
    );
    return () => controller.abort();
  }, [studio, statusFilter, filterKey, tick]);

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
          <PedidoView key={String(selectedId)} pedidoId={selectedId} onChanged={reload} />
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
