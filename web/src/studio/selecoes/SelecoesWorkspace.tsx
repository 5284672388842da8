// The "selecoes" section: the selections neither in production nor delivered, with a sidebar, a
// home grid and one selection's view; new selections come from a child window when one can open.

import { useState } from "react";
import { useLoad } from "../../lib/useLoad";
import type { SectionScreenProps } from "../../shell/frameDeps";
import { useAppEvent } from "../../shell/events";
import type { Selecao } from "../types";
import { useStudioApi } from "../shared/hooks";
import { RecordWorkspace, useRecordWorkspace } from "../shared/RecordWorkspace";
import { NovaSelecaoModal } from "./NovaSelecaoModal";
import { SelecaoView } from "./SelecaoView";
import { SelecoesHome } from "./SelecoesHome";
import { SelecoesSidebar } from "./SelecoesSidebar";
import "../studio.css";

const NO_SELECOES: Selecao[] = [];

export function SelecoesWorkspace({ onAbrirEsteira }: SectionScreenProps) {
  const studio = useStudioApi();
  const [statusFilter, setStatusFilter] = useState<string | undefined>(undefined);
  // The filter whose request last answered: the skeleton shows until the chosen filter has its
  // list, not while an event reloads it.
  const [loadedFilter, setLoadedFilter] = useState<string | null>(null);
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

  const ws = useRecordWorkspace("selecao", reload);
  useAppEvent("uploader:selecao-changed", ({ id, deleted }) => {
    if (deleted) ws.select((current) => (current !== null && String(current) === String(id) ? null : current));
    reload();
  });

  const loading = loadedFilter !== filterKey;
  return (
    <RecordWorkspace
      state={ws}
      sidebar={
        <SelecoesSidebar
          selecoes={selecoes}
          loading={loading}
          selectedId={ws.selectedId}
          statusFilter={statusFilter}
          onStatusFilter={setStatusFilter}
          onSelect={ws.select}
          onHome={() => ws.select(null)}
          onNova={ws.openNova}
        />
      }
      view={(id) => (
        <SelecaoView
          key={String(id)}
          selecaoId={id}
          onChanged={reload}
          onDeleted={() => {
            ws.select(null);
            reload();
          }}
          onAbrirEsteira={onAbrirEsteira}
        />
      )}
      home={<SelecoesHome selecoes={selecoes} loading={loading} onOpen={ws.select} onNova={ws.openNova} />}
      Nova={NovaSelecaoModal}
    />
  );
}

export default SelecoesWorkspace;
