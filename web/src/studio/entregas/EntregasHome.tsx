import { formatDate } from "../../lib/format";
import { Pagination, PlusIcon } from "../../ui";
import type { Entrega, EntregaMetrics, Id } from "../types";
import { useUploadSummary } from "../shared/hooks";
import { entregaStatusClass } from "../shared/status";
import { Avatar, EmptyState, SkeletonRows, StatusBadge, UploadingMark } from "../shared/ui";

export type EntregasHomeProps = {
  entregas: Entrega[];
  loading: boolean;
  total: number;
  page: number;
  totalPages: number;
  onPage: (page: number) => void;
  search: string;
  onSearch: (search: string) => void;
  metrics: EntregaMetrics | null | undefined;
  onOpen: (id: Id) => void;
  onNova: () => void;
};

export function EntregasHome({ entregas, loading, total, page, totalPages, onPage, search, onSearch, metrics, onOpen, onNova }: EntregasHomeProps) {
  const uploads = useUploadSummary();
  return (
    <div className="st-home">
      <div className="st-home__head">
        <div>
          <h1>Entregas</h1>
          {!loading && <span className="st-muted">{total === 1 ? `${total} entrega` : `${total} entregas`}</span>}
        </div>
        <input className="input st-home__search" placeholder="Buscar formando…" value={search} onChange={(e) => onSearch(e.target.value)} />
        <button type="button" className="btn btn--primary" onClick={onNova}>
          <PlusIcon size={16} /> Adicionar entrega
        </button>
      </div>
      {metrics && (
        <div className="st-metrics">
          <span className="st-metric">{metrics.pendentes} pendentes</span>
          <span className="st-metric">{metrics.disponiveis} disponíveis</span>
          <span className="st-metric">{metrics.entregues} entregues</span>
          <span className="st-metric">{metrics.expiradas} expiradas</span>
        </div>
      )}
      {loading ? (
        <div className="st-cards">
          <SkeletonRows count={8} className="st-skel-card" />
        </div>
      ) : entregas.length === 0 ? (
        search.trim() ? (
          <EmptyState title="Nenhuma entrega encontrada" text="Tente outro termo de busca." />
        ) : (
          <EmptyState title="Nenhuma entrega ainda" text="Crie a primeira entrega para enviar os arquivos.">
            <button type="button" className="btn btn--primary" onClick={onNova}>
              <PlusIcon size={16} /> Adicionar entrega
            </button>
          </EmptyState>
        )
      ) : (
        <div className="st-cards">
          {entregas.map((e) => {
            const downloads = e.QtdDownloads ?? 0;
            return (
              <button key={String(e.Id)} type="button" className="st-card panel panel--raised" onClick={() => onOpen(e.Id)}>
                <div className="st-card__top">
                  <Avatar src={e.formando_avatar} name={e.formando_nome} size={44} busy={<UploadingMark count={uploads.activeCount("entrega", Number(e.Id))} />} />
                  <div className="st-card__title">
                    <strong>{e.formando_nome || `Entrega #${e.Id}`}</strong>
                    <small>{[e.turma_nome, e.data_sessao ? formatDate(e.data_sessao) : null].filter(Boolean).join(" · ")}</small>
                  </div>
                </div>
                <div className="st-card__meta">
                  <StatusBadge cls={entregaStatusClass(e.Status)}>{e.Status}</StatusBadge>
                </div>
                <div className="st-card__foot">
                  <span>{e.qtd_fotos ?? 0} fotos</span>
                  {downloads > 0 && <span>{downloads === 1 ? `${downloads} download` : `${downloads} downloads`}</span>}
                </div>
              </button>
            );
          })}
        </div>
      )}
      <Pagination page={page} totalPages={totalPages} onChange={onPage} disabled={loading} />
    </div>
  );
}
