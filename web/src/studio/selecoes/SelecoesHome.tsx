import { useState } from "react";
import { formatDate } from "../../lib/format";
import { Icon, Pagination, PlusIcon } from "../../ui";
import type { Id, Selecao } from "../types";
import { matchesSearch, useUploadSummary } from "../shared/hooks";
import { isOn, selecaoStatusClass, selecaoStatusLabel } from "../shared/status";
import { Avatar, EmptyState, SkeletonRows, StatusBadge, UploadingMark } from "../shared/ui";

export const HOME_PAGE_SIZE = 24;

export type SelecoesHomeProps = { selecoes: Selecao[]; loading: boolean; onOpen: (id: Id) => void; onNova: () => void };

export function SelecoesHome({ selecoes, loading, onOpen, onNova }: SelecoesHomeProps) {
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const uploads = useUploadSummary();
  const filtered = selecoes.filter((s) => matchesSearch(search, s.formando_nome, s.servico_nome, s.turma_nome, String(s.id)));
  const totalPages = Math.max(1, Math.ceil(filtered.length / HOME_PAGE_SIZE));
  const current = Math.min(page, totalPages);
  const pageItems = filtered.slice((current - 1) * HOME_PAGE_SIZE, current * HOME_PAGE_SIZE);
  const n = selecoes.length;

  return (
    <div className="st-home">
      <div className="st-home__head">
        <div>
          <h1>Seleções</h1>
          <span className="st-muted">{n === 1 ? `${n} seleção` : `${n} seleções`}</span>
        </div>
        <input
          className="input st-home__search"
          placeholder="Buscar formando, serviço ou turma…"
          value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            setPage(1);
          }}
        />
        <button type="button" className="btn btn--primary" onClick={onNova}>
          <PlusIcon size={16} /> Nova seleção
        </button>
      </div>
      {loading ? (
        <div className="st-cards">
          <SkeletonRows count={8} className="st-skel-card" />
        </div>
      ) : filtered.length === 0 ? (
        search.trim() ? (
          <EmptyState title="Nenhuma seleção encontrada" text="Tente outro termo de busca." />
        ) : (
          <EmptyState title="Nenhuma seleção ainda" text="Crie a primeira seleção para enviar as fotos.">
            <button type="button" className="btn btn--primary" onClick={onNova}>
              <PlusIcon size={16} /> Nova seleção
            </button>
          </EmptyState>
        )
      ) : (
        <>
          <div className="st-cards">
            {pageItems.map((s) => {
              const active = uploads.activeCount("selecao", Number(s.id));
              const selecionadas = s.fotos_selecionadas ?? 0;
              return (
                <button key={String(s.id)} type="button" className="st-card panel panel--raised" onClick={() => onOpen(s.id)}>
                  <div className="st-card__top">
                    <Avatar src={s.formando_avatar} name={s.formando_nome} size={44} busy={<UploadingMark count={active} />} />
                    <div className="st-card__title">
                      <strong>{s.formando_nome || `Seleção #${s.id}`}</strong>
                      <small>{[s.servico_nome, s.turma_nome].filter(Boolean).join(" · ")}</small>
                    </div>
                  </div>
                  <div className="st-card__meta">
                    <StatusBadge cls={selecaoStatusClass(s.status)}>{selecaoStatusLabel(s.status)}</StatusBadge>
                    {isOn(s.liberado_app) && <Icon name="Graduated" size={16} className="st-card__app" title="Liberada no app" />}
                  </div>
                  <div className="st-card__foot">
                    <span>
                      {s.total_fotos ?? 0} fotos{selecionadas > 0 ? ` · ${selecionadas} sel.` : ""}
                    </span>
                    {s.data_limite && <span>Prazo {formatDate(s.data_limite)}</span>}
                  </div>
                </button>
              );
            })}
          </div>
          <Pagination page={current} totalPages={totalPages} onChange={setPage} />
        </>
      )}
    </div>
  );
}
