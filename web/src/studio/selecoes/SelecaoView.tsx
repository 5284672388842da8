// One selection: its header and figures, the actions, the upload area and the photo grid with
// quick edit, the gown photo check and removal.

import { useCallback, useEffect, useRef, useState } from "react";
import { absoluteMediaUrl, formatBytes, formatDate } from "../../lib/format";
import { useAppEvent } from "../../shell/events";
import { useLoad, useOnFailure } from "../../lib/useLoad";
import { useServices } from "../../shell/services";
import { CloseIcon, Icon, ICONS, Img, useToast } from "../../ui";
import { UploadDropzone } from "../../uploads";
import { SelecaoActions } from "../admin/SelecaoActions";
import { SelecaoDetalheModal } from "../admin/SelecaoDetalheModal";
import type { Id, Selecao, SelecaoFoto } from "../types";
import { loggableUrl, messageOf, useOnUploaded, useStudioApi } from "../shared/hooks";
import { isOn, selecaoStatusClass, selecaoStatusLabel } from "../shared/status";
import { Figure, PhotoSection, StatusBadge } from "../shared/ui";
import { TogaPreviewModal } from "./TogaPreviewModal";

export type SelecaoViewProps = {
  selecaoId: Id;
  onChanged?: (() => void) | undefined;
  onDeleted?: (() => void) | undefined;
  onAbrirEsteira?: ((selecaoId: number) => void) | undefined;
};

const SELECAO_EXTENSIONS = ["jpg", "jpeg", "png"] as const;

/** Whether " Enviar para a Esteira" shows: a concluded selection in which the graduate chose photos. */
export const canAbrirEsteira = (s: Pick<Selecao, "status" | "fotos_selecionadas">) =>
  (s.status ?? "").toLowerCase().startsWith("conclu") && (s.fotos_selecionadas ?? 0) > 0;

export function SelecaoView({ selecaoId, onChanged, onDeleted, onAbrirEsteira }: SelecaoViewProps) {
  const studio = useStudioApi();
  const toast = useToast();
  const { windows, config } = useServices();
  const [detalhe, setDetalhe] = useState(false);
  const [toga, setToga] = useState<SelecaoFoto | null>(null);
  const [asking, setAsking] = useState<Id | null>(null);
  const latest = useRef({ onChanged, onDeleted });
  useEffect(() => {
    latest.current = { onChanged, onDeleted };
  });

  const loaded = useLoad<Selecao | null>(
    (signal) =>
      studio.getSelecao(selecaoId, { signal }).then((s) => {
        if (signal.aborted) return s;
        const fotos = s?.fotos ?? [];
        // The addresses go to the console without their query: presigned URLs carry their signature there.
        console.info(
          `[SelecaoView] Seleção ${selecaoId}: tentando carregar ${fotos.length} foto(s) na listagem:`,
          fotos.map((f) => ({ id: f.id, nome: f.nome_arquivo, original: loggableUrl(f.url_original), thumbnail: loggableUrl(f.url_thumbnail) })),
        );
        return s;
      }),
    [studio, selecaoId],
  );
  useOnFailure(loaded.error, () => toast.notify("Erro ao carregar seleção", "error"));
  const selecao = loaded.data ?? null;
  const { loading, reload: load, setData: setSelecao } = loaded;

  const reload = useCallback(() => {
    load();
    latest.current.onChanged?.();
  }, [load]);

  useOnUploaded("selecao", selecaoId, reload);

  useAppEvent("uploader:selecao-changed", ({ id, deleted }) => {
    if (String(id) === String(selecaoId) && !deleted) reload();
  });

  const fotos = selecao?.fotos ?? [];
  const nome = selecao?.formando_nome || `Seleção #${selecaoId}`;
  const capa = selecao?.formando_avatar
    ? absoluteMediaUrl(selecao.formando_avatar, config.dashboard)
    : fotos[0]?.url_thumbnail || fotos[0]?.url_original || null;

  const openDetalhe = async () => {
    const opened = await windows.openSelecaoDetalheWindow({ id: Number(selecaoId), nome: selecao?.formando_nome ?? null });
    if (!opened) setDetalhe(true);
  };

  const quickEdit = async (foto: SelecaoFoto) => {
    const url = foto.url_original || foto.url_thumbnail;
    if (!url) return toast.notify("Foto sem arquivo em alta para editar.", "error");
    const opened = await windows.openFotoEditorWindow({ fotoId: foto.id, url, nome: foto.nome_arquivo });
    if (!opened) toast.notify("A edição rápida está disponível apenas no aplicativo.", "error");
  };

  const removeFoto = async (foto: SelecaoFoto) => {
    try {
      await studio.deleteSelecaoFoto(selecaoId, foto.id);
    } catch (error) {
      toast.notify(messageOf(error, "Erro ao remover foto"), "error");
      return;
    }
    setAsking(null);
    setSelecao((s) => (s ? { ...s, fotos: (s.fotos ?? []).filter((f) => f.id !== foto.id) } : null));
    toast.notify("Foto removida", "success");
    latest.current.onChanged?.();
  };

  return (
    <div className="selv">
      <header className="selv-head">
        <span className="selv-head__cover">
          <Img src={capa} alt="" fallback={<Icon name="Image" size={26} />} />
        </span>
        <div className="selv-head__text">
          <div className="selv-head__tags">
            {selecao && <StatusBadge cls={selecaoStatusClass(selecao.status)}>{selecaoStatusLabel(selecao.status)}</StatusBadge>}
            {selecao && (
              <span className={isOn(selecao.liberado_app) ? "selv-tag selv-tag--on" : "selv-tag"}>
                {isOn(selecao.liberado_app) ? "Liberada no app" : "Não liberada no app"}
              </span>
            )}
          </div>
          <h1>{selecao ? nome : loading ? "Carregando…" : nome}</h1>
          <span className="st-muted">{[selecao?.servico_nome, selecao?.turma_nome].filter(Boolean).join(" · ")}</span>
        </div>
        <div className="selv-head__figures">
          <Figure label="Fotos" value={selecao?.total_fotos ?? fotos.length} />
          <Figure label="Selecionadas" value={selecao?.fotos_selecionadas ?? 0} />
          <Figure label="Prazo" value={selecao?.data_limite ? formatDate(selecao.data_limite) : "—"} />
        </div>
      </header>

      {selecao && (
        <div className="selv-actions">
          <button type="button" className="btn btn--ghost btn--sm" title="Abrir detalhes da seleção em uma janela" onClick={() => void openDetalhe()}>
            <Icon name="Show" size={14} /> Detalhes
          </button>
          {onAbrirEsteira && canAbrirEsteira(selecao) && (
            <button
              type="button"
              className="btn btn--primary btn--sm"
              title="Editar automaticamente as fotos selecionadas e enviar para a Entrega"
              onClick={() => onAbrirEsteira(Number(selecao.id))}
            >
              <Icon name="Cards" size={14} /> Enviar para a Esteira
            </button>
          )}
          <SelecaoActions
            selecao={selecao}
            className="seld-actions--bar"
            onChanged={reload}
            onRemoved={() => latest.current.onDeleted?.()}
            onDeleted={() => latest.current.onDeleted?.()}
          />
        </div>
      )}

      <UploadDropzone
        target={{ kind: "selecao", id: Number(selecaoId), nome }}
        existingNames={new Set(fotos.map((f) => f.nome_arquivo.toLowerCase()))}
        hint="As fotos são enviadas para o formando escolher."
        extensions={SELECAO_EXTENSIONS}
        formatsHint="Somente JPG e PNG (arquivos RAW são ignorados)"
      />

      <PhotoSection
        title="Fotos da seleção"
        count={fotos.length}
        loading={loading && !selecao}
        emptyTitle="Nenhuma foto enviada"
        emptyText="Use a área acima para enviar as fotos da sessão."
      >
        {fotos.map((foto) => (
          <FotoTile
            key={String(foto.id)}
            foto={foto}
            asking={asking !== null && String(asking) === String(foto.id)}
            onOpen={() => {
              const url = foto.url_original || foto.url_thumbnail;
              if (url) void windows.openPhotoPreview({ url, nome: foto.nome_arquivo });
            }}
            onEdit={() => void quickEdit(foto)}
            onToga={() => setToga(foto)}
            onAsk={() => setAsking(foto.id)}
            onCancel={() => setAsking(null)}
            onRemove={() => void removeFoto(foto)}
          />
        ))}
      </PhotoSection>

      {detalhe && selecao && (
        <SelecaoDetalheModal
          selecao={selecao}
          display="overlay"
          onClose={() => setDetalhe(false)}
          onChanged={reload}
          onRemoved={() => {
            setDetalhe(false);
            latest.current.onDeleted?.();
          }}
          onDeleted={() => {
            setDetalhe(false);
            latest.current.onDeleted?.();
          }}
        />
      )}
      {toga && <TogaPreviewModal selecaoId={selecaoId} foto={toga} formandoNome={selecao?.formando_nome} onClose={() => setToga(null)} />}
    </div>
  );
}

function FotoTile({ foto, asking, onOpen, onEdit, onToga, onAsk, onCancel, onRemove }: {
  foto: SelecaoFoto;
  asking: boolean;
  onOpen: () => void;
  onEdit: () => void;
  onToga: () => void;
  onAsk: () => void;
  onCancel: () => void;
  onRemove: () => void;
}) {
  const obs = (foto.observacao ?? "").trim();
  return (
    <figure className="st-tile panel">
      <button type="button" className="st-tile__img" onClick={onOpen} title={foto.nome_arquivo}>
        <Img src={foto.url_thumbnail || foto.url_original} alt={foto.nome_arquivo} loading="lazy" />
      </button>
      <div className="st-tile__badges">
        {isOn(foto.selecionada) && <span className="st-tile__badge st-tile__badge--sel">Selecionada</span>}
        {isOn(foto.favorita) && <span className="st-tile__badge st-tile__badge--fav">Favorita</span>}
        {isOn(foto.convite) && (
          <span className="st-tile__badge st-tile__badge--conv" title="Convite">
            C
          </span>
        )}
        {obs && (
          <span className="st-tile__badge st-tile__badge--obs" title={`Observação: ${obs}`}>
            <Icon name="Chat" size={12} />
          </span>
        )}
        {foto.opcional_nome && (
          <ProdutoBadge nome={foto.opcional_nome} cor={foto.opcional_cor} icone={foto.opcional_icone} />
        )}
      </div>
      <div className="st-tile__tools">
        <button type="button" className="st-tile__tool" title="Edição rápida para impressão" aria-label="Edição rápida para impressão" onClick={onEdit}>
          <Icon name="Edit" size={14} />
        </button>
        <button type="button" className="st-tile__tool" title="Definir como foto de toga do formando" aria-label="Definir como foto de toga do formando" onClick={onToga}>
          <Icon name="Graduated" size={14} />
        </button>
        {asking ? (
          <span className="st-tile__ask">
            Remover?
            <button type="button" className="st-tile__yes" onClick={onRemove}>
              Sim
            </button>
            <button type="button" className="st-tile__tool" aria-label="Fechar" onClick={onCancel}>
              <CloseIcon size={12} />
            </button>
          </span>
        ) : (
          <button type="button" className="st-tile__tool st-tile__tool--danger" title="Remover" aria-label="Remover foto" onClick={onAsk}>
            <Icon name="Delete" size={14} />
          </button>
        )}
      </div>
      <figcaption className="st-tile__caption">
        <span>{foto.nome_arquivo}</span>
        <small>{formatBytes(foto.tamanho_bytes)}</small>
      </figcaption>
    </figure>
  );
}

function ProdutoBadge({ nome, cor, icone }: { nome: string; cor?: string | null | undefined; icone?: string | null | undefined }) {
  const ref = useRef<HTMLSpanElement>(null);
  // The product's colour comes from the server: set through the style object (never as markup).
  useEffect(() => {
    if (ref.current) ref.current.style.background = cor ?? "";
  }, [cor]);
  return (
    <span ref={ref} className="st-tile__badge st-tile__badge--prod" title={`Produto: ${nome}`}>
      {icone && ICONS.has(icone) ? <Icon name={icone} size={12} /> : nome.charAt(0).toUpperCase()}
    </span>
  );
}
