// The "selecoes" section: the selections neither in production nor delivered, with a sidebar, a
// home grid and one selection's view; new selections come from a child window when one can open.

import { useState } from "react";
import { useLoad } from "../../lib/useLoad";
import type { SectionScreenProps } from "../../shell/frameDeps";
import { useAppEvent } from "../../shell/events";
import { useServices } from "../../shell/services";
import type { Id, Selecao } from "../types";
import { useOnUploaded, useStudioApi } from "../shared/hooks";
import { NovaSelecaoModal } from "./NovaSelecaoModal";
import { SelecaoView } from "./SelecaoView";
import { SelecoesHome } from "./SelecoesHome";
import { SelecoesSidebar } from "./SelecoesSidebar";
import "../studio.css";

const NO_SELECOES: Selecao[] = [];

export function SelecoesWorkspace({ onAbrirEsteira }: SectionScreenProps) {
  const studio = useStudioApi();
  const { windows } = useServices();
  const [statusFilter, setStatusFilter] = useState<string | undefined>(undefined);
  // The filter whose request last answered: the skeleton shows until the chosen filter has its
  // list, not while an event reloads it.
  const [loadedFilter, setLoadedFilter] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<Id | null>(null);
  const [nova, setNova] = useState(false);
  const filterKey = statusFilter ?? "";
  const list = useLoad(
    (signal) =>
      studio
        .listSelecoes({ ...(statusFilter ? { status: statusFilter } : {}), em_producao: 0, sem_entrega: 1 }, { signal })
        .then((answer) => (Array.isArray(answer) ? answer : []))
        .finally(() => {
          // On a failure the list stays as it was.
          if (!signal.aborted) setLoadedFilter(filterKey);
        }),
    [studio, statusFilter],
  );
  const selecoes = list.data ?? NO_SELECOES;
  const reload = list.reload;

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
