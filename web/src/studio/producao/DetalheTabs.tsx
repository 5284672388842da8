// The three tabs of the production detail, as views of what the detail holds.

import { useEffect, useState } from "react";
import { formatReais, formatShortDate } from "../../lib/format";
import { UploadDropzone } from "../../uploads";
import { Img, Spinner } from "../../ui";
import type { EntregaFoto, Fotografo, HistoricoMovimento, Selecao, SelecaoFoto, Vendedor } from "../types";
import { ConferenciaSelecao } from "../shared/ConferenciaSelecao";
import { isOn } from "../shared/status";
import type { ConferenciaState } from "../shared/useConferencia";
import { COPY_FORMATS, nameWithoutExtension, zipPercent, type CopyKey } from "./detalhe";

function Pair({ label, value }: { label: string; value: string }) {
  return (
    <div className="pd-pair">
      <span className="pd-pair__label">{label}</span>
      <span className="pd-pair__value">{value || " "}</span>
    </div>
  );
}

function PhotoTile({ foto, onOpen, onDownload }: { foto: SelecaoFoto; onOpen: () => void; onDownload?: (() => void) | undefined }) {
  return (
    <div className="pd-tile">
      <button type="button" className="pd-tile__img" onClick={onOpen} title={foto.nome_arquivo}>
        <Img src={foto.url_thumbnail || foto.url_original} alt={foto.nome_arquivo} />
      </button>
      <div className="pd-tile__badges">
        {isOn(foto.selecionada) && <span className="pd-badge pd-badge--sel">Selecionada</span>}
        {isOn(foto.favorita) && <span className="pd-badge pd-badge--fav">Favorita</span>}
        {isOn(foto.convite) && <span className="pd-badge pd-badge--conv" title="Convite">C</span>}
        {foto.observacao && <span className="pd-badge" title={foto.observacao}>✎</span>}
      </div>
      {onDownload && (
        <button type="button" className="pd-tile__down" title="Baixar em alta" aria-label={`Baixar ${foto.nome_arquivo} em alta`} onClick={onDownload}>↓</button>
      )}
      <span className="pd-tile__name">{foto.nome_arquivo}</span>
    </div>
  );
}

export type DetalhesTabProps = {
  selecao: Selecao;
  fotos: SelecaoFoto[];
  fotografos: Fotografo[];
  vendedores: Vendedor[];
  fotografoId: string;
  vendedorId: string;
  onFotografo(id: string): void;
  onVendedor(id: string): void;
  saving: boolean;
  onSave(): void;
  onOpenPhoto(foto: SelecaoFoto): void;
  onDownloadPhoto(foto: SelecaoFoto): void;
  zip: { done: number; total: number } | null;
  onZip(): void;
  copied: CopyKey | null;
  onCopy(key: CopyKey): void;
};

export function DetalhesTab(p: DetalhesTabProps) {
  const { selecao, fotos } = p;
  const selecionadas = fotos.filter((f) => isOn(f.selecionada));
  const convite = fotos.filter((f) => isOn(f.convite));
  const comObservacao = selecionadas.filter((f) => f.observacao);
  const valor = selecao.valor_total;
  return (
    <div className="pd-tab">
      <section className="pd-section">
        <h3>Dados da seleção</h3>
        <div className="pd-pairs">
          <Pair label="Serviço" value={selecao.servico_nome ?? ""} />
          <Pair label="Turma" value={selecao.turma_nome ?? ""} />
          <Pair label="Data ensaio" value={formatShortDate(selecao.created_at)} />
          <Pair label="Data envio" value={formatShortDate(selecao.data_envio)} />
          <Pair label="Data seleção" value={formatShortDate(selecao.data_conclusao)} />
          <Pair label="Data limite" value={formatShortDate(selecao.data_limite)} />
          {selecao.nome_convite && <Pair label="Nome no convite" value={selecao.nome_convite} />}
        </div>
      </section>

      <section className="pd-section">
        <h3>Atribuições</h3>
        <div className="pd-assign">
          <label>
            <span>Fotógrafo</span>
            <select className="input" value={p.fotografoId} onChange={(e) => p.onFotografo(e.target.value)}>
              <option value="">— Nenhum —</option>
              {p.fotografos.map((f) => <option key={String(f.id)} value={String(f.id)}>{f.nome}</option>)}
            </select>
          </label>
          <label>
            <span>Vendedor</span>
            <select className="input" value={p.vendedorId} onChange={(e) => p.onVendedor(e.target.value)}>
              <option value="">— Nenhum —</option>
              {p.vendedores.map((v) => <option key={String(v.id)} value={String(v.id)}>{v.nome}</option>)}
            </select>
          </label>
          <button type="button" className="btn btn--primary" disabled={p.saving} onClick={p.onSave}>
            {p.saving && <Spinner size={14} />}Salvar
          </button>
        </div>
      </section>

      <section className="pd-section">
        <h3>Resumo de fotos</h3>
        <div className="pd-pairs">
          <Pair label="Fotos" value={String(selecao.total_fotos ?? fotos.length)} />
          <Pair label="Selecionadas" value={String(selecao.fotos_selecionadas ?? selecionadas.length)} />
          <Pair label="Extras" value={String(selecao.fotos_extras ?? 0)} />
          <Pair label="Valor total" value={typeof valor === "number" ? formatReais(valor) : " "} />
          <Pair label={selecao.forma_pagamento || "Pagamento"} value={selecao.status_pagamento ?? ""} />
        </div>
      </section>

      {convite.length > 0 && (
        <section className="pd-section">
          <h3>Fotos do convite <span className="muted">({convite.length}){selecao.nome_convite ? ` · Nome: ${selecao.nome_convite}` : ""}</span></h3>
          <div className="pd-grid">{convite.map((f) => <PhotoTile key={String(f.id)} foto={f} onOpen={() => p.onOpenPhoto(f)} />)}</div>
        </section>
      )}

      <section className="pd-section">
        <h3>Todas as fotos <span className="muted">({fotos.length})</span></h3>
        {fotos.length === 0 ? (
          <p className="muted">Nenhuma foto enviada nesta seleção.</p>
        ) : (
          <div className="pd-grid">
            {fotos.map((f) => (
              <PhotoTile key={String(f.id)} foto={f} onOpen={() => p.onOpenPhoto(f)}
                onDownload={isOn(f.selecionada) ? () => p.onDownloadPhoto(f) : undefined} />
            ))}
          </div>
        )}
      </section>

      {comObservacao.length > 0 && (
        <section className="pd-section">
          <h3>Observações nas fotos <span className="muted">({comObservacao.length})</span></h3>
          <ul className="pd-notes">
            {comObservacao.map((f) => (
              <li key={String(f.id)}>
                <Img src={f.url_thumbnail || f.url_original} alt="" className="pd-notes__thumb" />
                <strong>{f.nome_arquivo}</strong>
                <span>{f.observacao}</span>
              </li>
            ))}
          </ul>
        </section>
      )}

      <section className="pd-section">
        <h3>Fotos selecionadas <span className="muted">({selecionadas.length})</span></h3>
        {selecionadas.length === 0 ? (
          <p className="muted">O formando ainda não selecionou fotos.</p>
        ) : (
          <div className="pd-files">
            <div className="pd-files__head">
              <strong>Arquivos selecionados ({selecionadas.length})</strong>
              <button type="button" className="btn btn--primary btn--sm" title="Baixar todas as fotos selecionadas em alta resolução (ZIP)"
                onClick={p.onZip}>
                {p.zip ? `Baixando ${p.zip.done}/${p.zip.total}…` : "Baixar Fotos (Alta)"}
              </button>
            </div>
            <div className="pd-copy">
              {COPY_FORMATS.map((f) => (
                <button key={f.key} type="button" className="btn btn--ghost btn--sm" title={f.title} onClick={() => p.onCopy(f.key)}>
                  {p.copied === f.key ? <span className="pd-pre">✓ Copiado!</span> : f.label}
                </button>
              ))}
            </div>
            {p.zip && (
              <div className="pd-progress" role="progressbar" aria-valuenow={zipPercent(p.zip)} aria-valuemin={0} aria-valuemax={100}>
                <span className="pd-progress__fill" style={{ width: `${zipPercent(p.zip)}%` }} />
                <span className="pd-progress__text">{zipPercent(p.zip)}%</span>
              </div>
            )}
            <pre className="pd-names">{selecionadas.map((f) => nameWithoutExtension(f.nome_arquivo)).join("\n")}</pre>
          </div>
        )}
      </section>
    </div>
  );
}

export type EntregaTabProps = {
  entregaId: number | null;
  preparing: boolean;
  fotos: EntregaFoto[];
  selecionadas: number;
  conferencia: ConferenciaState;
  name: string;
  finishing: boolean;
  onFinish(): void;
};

export function EntregaTab({ entregaId, preparing, fotos, selecionadas, conferencia, name, finishing, onFinish }: EntregaTabProps) {
  if (entregaId === null) {
    return <div className="pd-tab pd-center">{preparing ? <><Spinner /><span className="pd-pre"> Preparando a entrega…</span></> : null}</div>;
  }
  const existing = new Set(fotos.map((f) => f.NomeArquivo.toLowerCase()));
  const sent = conferencia.enviadas.length;
  return (
    <div className="pd-tab">
      <h3 className="pd-pre">
        {`Entrega #${entregaId} `}
        <span className="muted">{`(${fotos.length} foto(s) enviada(s)${selecionadas > 0 ? ` · ${sent}/${selecionadas} selecionadas` : ""})`}</span>
      </h3>
      <p className="muted">Envie aqui os arquivos finais editados. Ao finalizar, o formando é notificado e a seleção sai da produção.</p>
      <ConferenciaSelecao conferencia={conferencia} />
      <UploadDropzone target={{ kind: "entrega", id: entregaId, nome: `Entrega ${name}` }} existingNames={existing}
        hint="Arquivos finais em alta para o formando baixar." />
      {fotos.length > 0 && (
        <div className="pd-grid">
          {fotos.map((f) => (
            <div className="pd-tile" key={String(f.Id)}>
              <span className="pd-tile__img"><Img src={f.UrlThumbnail || f.UrlArquivo} alt={f.NomeArquivo} /></span>
              <span className="pd-tile__name">{f.NomeArquivo}</span>
            </div>
          ))}
        </div>
      )}
      <div className="pd-finish">
        <button type="button" className="btn btn--primary" disabled={finishing || fotos.length === 0 || conferencia.loading}
          title={fotos.length === 0 ? "Envie ao menos um arquivo antes de finalizar"
            : conferencia.loading ? "Conferindo a seleção do formando…" : "Notifica o formando e dá baixa na produção"}
          onClick={onFinish}>
          {finishing && <Spinner size={14} />}Finalizar Entrega
        </button>
      </div>
    </div>
  );
}

export function HistoricoTab({ historico }: { historico: HistoricoMovimento[] }) {
  if (historico.length === 0) return <div className="pd-tab"><p className="muted">Sem movimentações registradas.</p></div>;
  return (
    <div className="pd-tab">
      <ul className="pd-history">
        {historico.map((h) => (
          <li key={String(h.id)}>
            {h.coluna_origem_nome && <><span className="pd-tag">{h.coluna_origem_nome}</span> → </>}
            {h.coluna_destino_nome && <span className="pd-tag">{h.coluna_destino_nome}</span>}
            <span className="muted">
              {" "}{new Date(h.moved_at).toLocaleString("pt-BR")}
              {h.moved_by ? ` · ${h.moved_by}` : ""}
              {h.observacao ? ` · ${h.observacao}` : ""}
            </span>
          </li>
        ))}
      </ul>
    </div>
  );
}

/** The photo in full size; any click closes it. */
export function Lightbox({ foto, onClose }: { foto: SelecaoFoto; onClose(): void }) {
  useEffect(() => {
    const key = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [onClose]);
  return (
    <div className="pd-lightbox" role="dialog" aria-label={foto.nome_arquivo} onClick={onClose}>
      <Img src={foto.url_original || foto.url_thumbnail} alt={foto.nome_arquivo} />
      <div className="pd-lightbox__caption">
        <strong>{foto.nome_arquivo}</strong>
        {foto.observacao && <span>{foto.observacao}</span>}
      </div>
    </div>
  );
}

/** The key of the copy button last pressed, cleared after 2 s. */
export function useCopiedKey(): [CopyKey | null, (key: CopyKey) => void] {
  const [copied, setCopied] = useState<CopyKey | null>(null);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(null), 2000);
    return () => clearTimeout(timer);
  }, [copied]);
  return [copied, setCopied];
}
