// The "selecoes" section: the selections neither in production nor delivered, with a sidebar, a
// home grid and one selection's view; new selections come from a child window when one can open.

import { useCallback, useEffect, useState } from "react";
import type { SectionScreenProps } from "../../shell/frame/screens";
import { useAppEvent } from "../../shell/events";
import { useServices } from "../../shell/services";
import type { Id, Selecao } from "../types";
import { useOnUploaded, useStudioApi } from "../shared/hooks";
import { NovaSelecaoModal } from "./NovaSelecaoModal";
import { SelecaoView } from "./SelecaoView";
import { SelecoesHome } from "./SelecoesHome";
import { SelecoesSidebar } from "./SelecoesSidebar";
import "../studio.css";

export function SelecoesWorkspace({ onAbrirEsteira }: SectionScreenProps) {
  const studio = useStudioApi();
  const { windows } = useServices();
  const [statusFilter, setStatusFilter] = useState<string | undefined>(undefined);
  const [selecoes, setSelecoes] = useState<Selecao[]>([]);
  // The filter whose list is shown; the skeleton shows until the chosen filter has its list.
  const [loadedFilter, setLoadedFilter] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<Id | null>(null);
  const [nova, setNova] = useState(false);
  const [tick, setTick] = useState(0);
  const reload = useCallback(() => setTick((t) => t + 1), []);
  const filterKey = statusFilter ?? "";

  useEffect(() => {
    const controller = new AbortController();
    studio.listSelecoes({ ...(statusFilter ? { status: statusFilter } : {}), em_producao: 0, sem_entrega: 1 }, { signal: controller.signal }).then(
      (list) => {
        if (controller.signal.aborted) return;
        setSelecoes(Array.isArray(list) ? list : []);
        setLoadedFilter(filterKey);
      },
      () => {
        // The list stays as it was.
        if (!controller.signal.aborted) setLoadedFilter(filterKey);
      },
    );
    return () => controller.abort();
  }, [studio, statusFilter, filterKey, tick]);

  useOnUploaded("selecao", undefined, reload);

  useAppEvent("uploader:selecao-created", ({ id }) => {
    setSelectedId(id);
    reload();
  });
  useAppEvent("uploader:selecao-changed", ({ id, deleted }) => {
    if (deleted) setSelectedId((current) => (current !== null && String(current) === String(id) ? null : current));
    reload();
  });

  const openNova = async () => {
    const opened = await windows.openNovaSelecaoWindow();
    if (!opened) setNova(true);
  };

  const loading = loadedFilter !== filterKey;
  return (
    <div className="workspace st-ws">
      <SelecoesSidebar
        selecoes={selecoes}
        loading={loading}
        selectedId={selectedId}
        statusFilter={statusFilter}
        onStatusFilter={setStatusFilter}
        onSelect={setSelectedId}
        onHome={() => setSelectedId(null)}
        onNova={() => void openNova()}
      />
      <main className="content st-ws__content">
        {selectedId !== null ? (
          <SelecaoView
            key={String(selectedId)}
            selecaoId={selectedId}
            onChanged={reload}
            onDeleted={() => {
              setSelectedId(null);
              reload();
            }}
            onAbrirEsteira={onAbrirEsteira}
          />
        ) : (
          <SelecoesHome selecoes={selecoes} loading={loading} onOpen={setSelectedId} onNova={() => void openNova()} />
        )}
      </main>
      {nova && (
        <NovaSelecaoModal
          display="overlay"
          onClose={() => setNova(false)}
          onCreated={(id) => {
            setNova(false);
            setSelectedId(id);
            reload();
          }}
        />
      )}
    </div>
  );
}

export default SelecoesWorkspace;
