// One delivery: its status, the download switch (optimistic, switched back when the server
// refuses), notifying the graduate, the public link, the conference against the linked selection,
// the upload area and the delivered files.

import { useCallback, useEffect, useRef, useState } from "react";
import { formatBytes, formatDate } from "../../lib/format";
import { useLoad, useOnFailure } from "../../lib/useLoad";
import { useServices } from "../../shell/services";
import { Icon, Img, Spinner, useToast } from "../../ui";
import { UploadDropzone } from "../../uploads";
import type { Entrega, EntregaFoto, Id } from "../types";
import { ConferenciaSelecao } from "../shared/ConferenciaSelecao";
import { messageOf, useCopyText, useOnUploaded, useStudioApi } from "../shared/hooks";
import { ENTREGA_STATUSES, entregaStatusClass, isOn } from "../shared/status";
import { useConferencia } from "../shared/useConferencia";
import { Figure, PhotoSection, StatusBadge } from "../shared/ui";

export type EntregaViewProps = { entregaId: Id; onChanged?: (() => void) | undefined };

const downloadsText = (n: number) => `${n} download(s)`;

export function EntregaView({ entregaId, onChanged }: EntregaViewProps) {
  const studio = useStudioApi();
  const toast = useToast();
  const copyText = useCopyText();
  const { windows } = useServices();
  const [tick, setTick] = useState(0);
  const [saving, setSaving] = useState<"status" | "download" | "notify" | null>(null);
  const latest = useRef(onChanged);
  useEffect(() => {
    latest.current = onChanged;
  });

  // The reload count also refreshes the conference below, so it stays the screen's own.
  const loaded = useLoad<Entrega | null>((signal) => studio.getEntrega(entregaId, { signal }), [studio, entregaId, tick]);
  useOnFailure(loaded.error, () => toast.notify("Erro ao carregar entrega", "error"));
  const entrega = loaded.data ?? null;
  const { loading, setData: setEntrega } = loaded;

  const reload = useCallback(() => {
    setTick((t) => t + 1);
    latest.current?.();
  }, []);
  useOnUploaded("entrega", entregaId, reload);

  const fotos = entrega?.fotos ?? [];
  const selecaoId = entrega?.SelecaoId ?? null;
  const conferencia = useConferencia(selecaoId, fotos.map((f) => f.NomeArquivo), tick);
  const status = entrega?.Status ?? "Pendente";
  const allowed = isOn(entrega?.PermiteDownload);
  const nome = entrega?.formando_nome || `Entrega #${entregaId}`;

  const changeStatus = async (next: string) => {
    if (!entrega || next === entrega.Status) return;
    setSaving("status");
    try {
      await studio.updateEntrega(entrega.Id, { status: next });
      setEntrega((e) => (e ? { ...e, Status: next } : null));
      toast.notify(`Status alterado para "${next}"`, "success");
      latest.current?.();
    } catch {
      toast.notify("Erro ao alterar status", "error");
    } finally {
      setSaving(null);
    }
  };

  const toggleDownload = async () => {
    if (!entrega) return;
    const before = entrega.PermiteDownload ?? false;
    const next = !allowed;
    setEntrega((e) => (e ? { ...e, PermiteDownload: next } : null));
    setSaving("download");
    try {
      await studio.updateEntrega(entrega.Id, { permite_download: next });
    } catch {
      setEntrega((e) => (e ? { ...e, PermiteDownload: before } : null));
      toast.notify("Erro ao atualizar download", "error");
    } finally {
      setSaving(null);
    }
  };

  const notify = async () => {
    if (!entrega) return;
    setSaving("notify");
    try {
      await studio.notifyEntrega(entrega.Id);
      toast.notify("Formando notificado", "success");
    } catch {
      toast.notify("Erro ao notificar", "error");
    } finally {
      setSaving(null);
    }
  };

  const copyLink = async () => {
    try {
      await copyText(studio.publicEntregaLink(entrega?.Token));
      toast.notify("Link de download copiado", "success");
    } catch (error) {
      toast.notify(messageOf(error, "Não foi possível gerar o link"), "error");
    }
  };

  const capa = fotos[0]?.UrlThumbnail || fotos[0]?.UrlArquivo || null;
  const options = ENTREGA_STATUSES.includes(status as (typeof ENTREGA_STATUSES)[number]) ? ENTREGA_STATUSES : [status, ...ENTREGA_STATUSES];

  return (
    <div className="selv">
      <header className="selv-head">
        <span className="selv-head__cover">
          <Img src={capa} alt="" fallback={<Icon name="Image" size={26} />} />
        </span>
        <div className="selv-head__text">
          <div className="selv-head__tags">
            {entrega && <StatusBadge cls={entregaStatusClass(entrega.Status)}>{entrega.Status}</StatusBadge>}
            {entrega && <span className={allowed ? "selv-tag selv-tag--on" : "selv-tag selv-tag--off"}>{allowed ? "Download liberado" : "Download bloqueado"}</span>}
          </div>
          <h1>{entrega ? nome : loading ? "Carregando…" : nome}</h1>
          {entrega?.data_sessao && <span className="st-muted">Sessão em {formatDate(entrega.data_sessao)}</span>}
        </div>
        <div className="selv-head__figures">
          <Figure label="Fotos" value={fotos.length} />
          {selecaoId !== null && !conferencia.loading && (
            <Figure
              label="Selecionadas"
              title="Fotos selecionadas pelo formando na seleção vinculada"
              value={`${conferencia.enviadas.length}/${conferencia.selecionadas.length}`}
            />
          )}
          <Figure label="Downloads" value={entrega?.QtdDownloads ?? 0} />
          <Figure label="Expira em" value={entrega?.DataExpiracao ? formatDate(entrega.DataExpiracao) : "—"} />
        </div>
      </header>

      <div className="selv-actions">
        <label className="selv-status">
          <span className="st-muted">Status</span>
          <select
            className="input"
            aria-label="Status da entrega"
            value={status}
            disabled={saving !== null || loading || !entrega}
            onChange={(e) => void changeStatus(e.target.value)}
          >
            {options.map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
        </label>
        {entrega && (
          <button type="button" className="btn btn--ghost btn--sm" disabled={saving === "download"} onClick={() => void toggleDownload()}>
            <Icon name={allowed ? "Lock" : "Download"} size={14} /> {allowed ? "Bloquear download" : "Liberar download"}
          </button>
        )}
        {entrega && (
          <button type="button" className="btn btn--ghost btn--sm" disabled={saving === "notify"} onClick={() => void notify()}>
            {saving === "notify" ? <Spinner size={14} /> : <Icon name="email" size={14} />} Notificar formando
          </button>
        )}
        {entrega?.Token && (
          <button type="button" className="btn btn--primary btn--sm" onClick={() => void copyLink()}>
            <Icon name="Send" size={14} /> Copiar link
          </button>
        )}
      </div>

      {selecaoId !== null && <ConferenciaSelecao conferencia={conferencia} />}

      <UploadDropzone target={{ kind: "entrega", id: Number(entregaId), nome }} hint="" />

      <PhotoSection
        title="Arquivos entregues"
        count={fotos.length}
        loading={loading && !entrega}
        emptyTitle="Nenhum arquivo entregue"
        emptyText="Use a área acima para enviar as fotos finalizadas."
      >
        {fotos.map((foto) => (
          <EntregaTile
            key={String(foto.Id)}
            foto={foto}
            onOpen={() => {
              const url = foto.UrlArquivo || foto.UrlThumbnail;
              if (url) void windows.openPhotoPreview({ url, nome: foto.NomeArquivo });
            }}
          />
        ))}
      </PhotoSection>
    </div>
  );
}

function EntregaTile({ foto, onOpen }: { foto: EntregaFoto; onOpen: () => void }) {
  const downloads = foto.QtdDownloads ?? 0;
  return (
    <figure className="st-tile panel">
      <button type="button" className="st-tile__img" title="Abrir em alta" onClick={onOpen}>
        <Img src={foto.UrlThumbnail || foto.UrlArquivo} alt={foto.NomeArquivo} loading="lazy" />
      </button>
      {downloads > 0 && (
        <span className="st-tile__count" title={downloadsText(downloads)}>
          {downloads}
        </span>
      )}
      <figcaption className="st-tile__caption">
        <span>{foto.NomeArquivo}</span>
        <small>
          {formatBytes(foto.TamanhoBytes)}
          {downloads > 0 ? ` · ${downloadsText(downloads)}` : ""}
        </small>
      </figcaption>
    </figure>
  );
}
