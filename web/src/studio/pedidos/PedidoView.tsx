// One order placed by a graduate in a gallery: its figures, the moves its status allows, and the
// photos chosen.

import { useEffect, useRef, useState } from "react";
import { formatDate } from "../../lib/format";
import { useLoad, useOnFailure } from "../../lib/useLoad";
import { useServices } from "../../shell/services";
import type { ApiPhoto } from "../../shell/windows";
import { CheckGlyph, CloseIcon, Icon, Img, Spinner, useToast } from "../../ui";
import type { Id, Pedido, PedidoFoto } from "../types";
import { messageOf, useStudioApi } from "../shared/hooks";
import { formatBRL } from "../shared/money";
import { isOn, pedidoMoves, pedidoStatusClass, pedidoStatusLabel } from "../shared/status";
import { Figure, PhotoSection, StatusBadge } from "../shared/ui";
import { pedidoValor } from "./valor";

export type PedidoViewProps = { pedidoId: Id; onChanged?: (() => void) | undefined };

export function PedidoView({ pedidoId, onChanged }: PedidoViewProps) {
  const studio = useStudioApi();
  const toast = useToast();
  const { windows } = useServices();
  const loaded = useLoad<{ pedido: Pedido | null; fotos: PedidoFoto[] }>(
    (signal) => studio.getPedido(pedidoId, { signal }),
    [studio, pedidoId],
  );
  useOnFailure(loaded.error, () => toast.notify("Erro ao carregar pedido", "error"));
  const pedido = loaded.data?.pedido ?? null;
  const fotos = loaded.data?.fotos ?? [];
  const loading = loaded.loading;
  const [busy, setBusy] = useState<string | null>(null);
  const latest = useRef(onChanged);
  useEffect(() => {
    latest.current = onChanged;
  });

  const move = async (status: string) => {
    if (!pedido || busy) return;
    setBusy(status);
    try {
      await studio.updatePedidoStatus(pedido.id, status);
      loaded.setData((d) => ({ fotos: d?.fotos ?? [], pedido: d?.pedido ? { ...d.pedido, status } : null }));
      toast.notify(`Pedido marcado como "${pedidoStatusLabel(status)}"`, "success");
      latest.current?.();
    } catch (error) {
      toast.notify(messageOf(error, "Erro ao atualizar status"), "error");
    } finally {
      setBusy(null);
    }
  };

  // Gallery photos may come with addresses relative to the API host.
  const abs = (url: string | null | undefined) => studio.absoluteApiUrl(url);
  const capa = abs(fotos[0]?.url_thumbnail || fotos[0]?.url_original);
  const moves = pedido ? pedidoMoves(pedido.status) : [];
  const label = pedido ? pedidoStatusLabel(pedido.status) : "";
  const extras = pedido?.fotos_extras ?? fotos.filter((f) => isOn(f.is_extra)).length;
  const hasNumero = pedido?.numero_pedido !== null && pedido?.numero_pedido !== undefined && pedido.numero_pedido !== "";

  return (
    <div className="selv">
      <header className="selv-head">
        <span className="selv-head__cover">
          <Img src={capa} alt="" fallback={<Icon name="Shopping Cart" size={26} />} />
        </span>
        <div className="selv-head__text">
          <div className="selv-head__tags">
            {pedido && <StatusBadge cls={pedidoStatusClass(pedido.status)}>{label}</StatusBadge>}
            {hasNumero && <span className="selv-tag">Pedido #{pedido?.numero_pedido}</span>}
          </div>
          <h1>{pedido?.formando_nome || (loading ? "Carregando…" : `Pedido #${pedidoId}`)}</h1>
          <span className="st-muted">{[pedido?.galeria_nome, pedido?.formando_email].filter(Boolean).join(" · ")}</span>
        </div>
        <div className="selv-head__figures">
          <Figure label="Fotos" value={pedido?.total_fotos ?? fotos.length} />
          <Figure label="Inclusas" value={pedido?.fotos_inclusas ?? 0} />
          <Figure label="Extras" value={extras} />
          <Figure label="Valor" value={formatBRL(pedidoValor(pedido?.valor_total))} />
          <Figure label="Criado" value={formatDate(pedido?.created_at)} />
        </div>
      </header>

      {pedido && (
        <div className="ped-actions">
          {moves.length === 0 ? (
            <p className="st-muted">Pedido {label.toLowerCase()} sem ações.</p>
          ) : (
            moves.map((m) => {
              const cancel = m.status === "cancelado";
              return (
                <button
                  key={m.status}
                  type="button"
                  className={cancel ? "btn btn--danger btn--sm" : "btn btn--primary btn--sm"}
                  disabled={busy !== null}
                  onClick={() => void move(m.status)}
                >
                  {busy === m.status ? <Spinner size={14} /> : cancel ? <CloseIcon size={14} /> : <CheckGlyph size={14} />} {m.button}
                </button>
              );
            })
          )}
        </div>
      )}

      {pedido?.observacoes && (
        <p className="ped-obs">
          <strong>Observações:</strong> {pedido.observacoes}
        </p>
      )}

      <PhotoSection
        title="Fotos selecionadas"
        count={fotos.length}
        loading={loading}
        emptyTitle="Nenhuma foto no pedido"
        emptyText="Este pedido não possui fotos vinculadas."
        foot={
          <p className="st-foot-note">
            <Icon name="Shopping Cart" size={12} /> Pedido criado pelo formando ao selecionar fotos na galeria.
          </p>
        }
      >
        {fotos.map((foto) => (
          <figure key={String(foto.id)} className="st-tile panel">
            <button type="button" className="st-tile__img" title="Abrir preview em alta" onClick={() => void windows.toPreviewPhoto(previewOf(foto, abs))}>
              <Img src={abs(foto.url_thumbnail || foto.url_medium || foto.url_original)} alt={foto.nome_original ?? foto.nome_arquivo ?? ""} loading="lazy" />
            </button>
            {isOn(foto.is_extra) && <span className="ped-extra">Extra</span>}
            <span className="ped-view">
              <Icon name="Show" size={12} /> Visualizar
            </span>
            <figcaption className="st-tile__caption">
              <span>{foto.nome_original || foto.nome_arquivo}</span>
            </figcaption>
          </figure>
        ))}
      </PhotoSection>
    </div>
  );
}

/** The photo as the preview takes it: fields the order leaves empty are left out. */
function previewOf(foto: PedidoFoto, abs: (url: string | null | undefined) => string | null): ApiPhoto {
  const photo: ApiPhoto = { id: foto.id };
  if (foto.galeria_id !== null && foto.galeria_id !== undefined) photo.galeria_id = foto.galeria_id;
  for (const key of ["url_original", "url_download", "url_medium", "url_thumbnail"] as const) {
    if (foto[key] !== undefined) photo[key] = abs(foto[key]);
  }
  for (const key of ["nome_original", "nome_arquivo", "storage_provider"] as const) {
    if (foto[key] !== undefined) photo[key] = foto[key];
  }
  if (typeof foto.face_count === "number") photo.face_count = foto.face_count;
  return photo;
}
