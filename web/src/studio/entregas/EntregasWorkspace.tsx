// The "entregas" section: a server-side search (applied 300 ms after the last key), 24 deliveries
// a page with their metrics, one delivery's view, and new deliveries from a child window.

import { useState } from "react";
import { useLoad } from "../../lib/useLoad";
import type { Entrega, EntregaMetrics } from "../types";
import { useStudioApi } from "../shared/hooks";
import { RecordWorkspace, useRecordWorkspace } from "../shared/RecordWorkspace";
import { useDebounced } from "../shared/useDebounced";
import { EntregasHome } from "./EntregasHome";
import { EntregasSidebar } from "./EntregasSidebar";
import { EntregaView } from "./EntregaView";
import { NovaEntregaModal } from "./NovaEntregaModal";
import "../studio.css";

export const ENTREGAS_PAGE_SIZE = 24;
export const SEARCH_DELAY_MS = 300;

type Listing = { items: Entrega[]; total: number; totalPages: number; metrics: EntregaMetrics | null };

const NO_LISTING: Listing = { items: [], total: 0, totalPages: 1, metrics: null };

export function EntregasWorkspace() {
  const studio = useStudioApi();
  const [page, setPage] = useState(1);
  const [statusFilter, setStatusFilter] = useState<string | undefined>(undefined);
  const [typed, setTyped] = useState("");
  const search = useDebounced(typed.trim(), SEARCH_DELAY_MS);
  const [applied, setApplied] = useState(search);
  // The inputs whose request last answered: the skeletons show until the chosen page, filter and
  // search have answered, not while an event reloads them.
  const [loadedKey, setLoadedKey] = useState<string | null>(null);

  // A settled search returns to page 1 in the same render that applies it, so one request goes out.
  if (search !== applied) {
    setApplied(search);
    setPage(1);
  }

  const key = `${page}|${statusFilter ?? ""}|${applied}`;
  const loaded = useLoad(
    (signal) =>
      studio
        .listEntregas(
          { page, pageSize: ENTREGAS_PAGE_SIZE, ...(statusFilter ? { status: statusFilter } : {}), ...(applied ? { search: applied } : {}) },
          { signal },
        )
        .then(
          (answer): Listing => ({
            items: Array.isArray(answer?.items) ? answer.items : [],
            total: answer?.total ?? 0,
            totalPages: answer?.totalPages || 1,
            metrics: answer?.metrics ?? null,
          }),
        )
        .finally(() => {
          // On a failure the previous state stays.
          if (!signal.aborted) setLoadedKey(key);
        }),
    [studio, page, statusFilter, applied],
  );
  const listing = loaded.data ?? NO_LISTING;
  const reload = loaded.reload;

  const ws = useRecordWorkspace("entrega", reload);

  const loading = loadedKey !== key;
  return (
    <RecordWorkspace
      state={ws}
      sidebar={
        <EntregasSidebar
          entregas={listing.items}
          loading={loading && loadedKey === null}
          selectedId={ws.selectedId}
          statusFilter={statusFilter}
          onStatusFilter={(s) => {
            setStatusFilter(s);
            setPage(1);
          }}
          search={typed}
          onSearch={setTyped}
          onSelect={ws.select}
          onHome={() => ws.select(null)}
          onNova={ws.openNova}
        />
      }
      view={(id) => <EntregaView key={String(id)} entregaId={id} onChanged={reload} />}
      home={
        <EntregasHome
          entregas={listing.items}
          loading={loading}
          total={listing.total}
          page={page}
          totalPages={listing.totalPages}
          onPage={setPage}
          search={typed}
          onSearch={setTyped}
          metrics={listing.metrics}
          onOpen={ws.select}
          onNova={ws.openNova}
        />
      }
      Nova={NovaEntregaModal}
    />
  );
}

export default EntregasWorkspace;
