// A graduate's photos in a gallery, with a new facial reading, deletion of all of them and the
// links form; as an overlay or filling its own window.

import { useCallback, useEffect, useState } from "react";
import { useServices } from "../shell/services";
import { ConfirmModal, Icon, Img, Spinner, useToast } from "../ui";
import { EditarVinculosModal } from "./EditarVinculosModal";
import { FormFrame, type Display } from "./common";
import { errorText, useGalleryApi } from "./hooks";
import { isBusyStatus } from "./logic";
import type { FormandoFotosAnswer, Foto } from "./types";
import "./galleries.css";

const PAGE = 24;

export type FormandoFotosModalProps = {
  galeriaId: number;
  formandoId: number;
  usuarioId: number;
  nome: string;
  leiturasRestantes?: number | null | undefined;
  leiturasLimite?: number | null | undefined;
  onClose: () => void;
  onChanged?: () => void;
  display?: Display;
  /** Opens the links form elsewhere (a window); without it the form opens over this one. */
  onOpenEditVinculos?: () => void;
};

export function FormandoFotosModal(props: FormandoFotosModalProps) {
  const { galeriaId, formandoId, usuarioId, nome, onClose, onChanged, display = "overlay", onOpenEditVinculos } = props;
  const api = useGalleryApi();
  const { windows } = useServices();
  const { notify } = useToast();
  const limit = props.leiturasLimite ?? 3;
  const [restantes, setRestantes] = useState(props.leiturasRestantes ?? limit);
  const [answer, setAnswer] = useState<FormandoFotosAnswer | null>(null);
  const [fotos, setFotos] = useState<Foto[]>([]);
  const [page, setPage] = useState(1);
  const [loading, setLoading] = useState(true);
  const [reading, setReading] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [linksOverlay, setLinksOverlay] = useState(false);

  const load = useCallback(async (p: number) => {
    setLoading(true);
    try {
      const r = await api.listFormandoFotos(galeriaId, formandoId, p, PAGE);
      setAnswer(r);
      setFotos((prev) => (p === 1 ? r.fotos : [...prev, ...r.fotos]));
      setPage(p);
    } catch (e) {
      notify(errorText(e, p === 1 ? "Erro ao carregar fotos" : "Erro ao carregar mais"), "error");
    } finally {
      setLoading(false);
    }
  }, [api, galeriaId, formandoId, notify]);

  useEffect(() => {
    void load(1);
  }, [load]);

  const total = answer?.pagination?.total ?? fotos.length;
  const queued = isBusyStatus(answer?.formando?.separacao?.status);
  const readingTitle = queued ? "Aguarde a leitura atual concluir"
    : restantes <= 0 ? `Limite de ${limit} leituras por dia atingido` : "Reprocessa o reconhecimento facial deste formando";

  const novaLeitura = async () => {
    setReading(true);
    try {
      const r = await api.novaLeituraFormando(galeriaId, usuarioId);
      const left = r.leituras_restantes ?? Math.max(0, restantes - 1);
      setRestantes(left);
      notify(`Nova leitura enfileirada. Restam ${left} hoje para este formando.`, "success");
      onChanged?.();
      await load(1);
    } catch (e) {
      notify(errorText(e, "Não foi possível efetuar a leitura."), "error");
    } finally {
      setReading(false);
    }
  };

  const editLinks = () => {
    if (onOpenEditVinculos) onOpenEditVinculos();
    else setLinksOverlay(true);
  };

  const readingButton = (
    <button type="button" className="btn btn--ghost" disabled={queued || restantes <= 0 || reading} title={readingTitle} onClick={() => void novaLeitura()}>
      {reading && <Spinner size={14} />} Efetuar nova leitura <span className="gal-badge">{restantes}/{limit}</span>
    </button>
  );
  const photo = answer?.formando?.foto_facial_url || answer?.formando?.foto_perfil_url;

  const body = (
    <div className="gal-formando-fotos">
      <div className="gal-formando-fotos__head">
        <Img className="gal-formando-fotos__face" src={photo ?? null} alt="" fallback={<Icon name="user" size={26} />} />
        <span>
          <strong>{nome}</strong>
          <small className="muted">{total === 1 ? "1 foto encontrada" : `${total} fotos encontradas`}</small>
        </span>
      </div>
      {loading && fotos.length === 0 ? (
        <div className="gal-grid gal-grid--small">{Array.from({ length: 8 }, (_, i) => <div key={i} className="gal-tile gal-tile--skeleton" />)}</div>
      ) : fotos.length === 0 ? (
        <div className="gal-empty">
          <h3>Nenhuma foto atribuída</h3>
          <p className="muted">A separação facial ainda não encontrou fotos deste formando. Você pode efetuar uma nova leitura ou vincular fotos manualmente.</p>
          <div className="gal-empty__actions">
            {readingButton}
            <button type="button" className="btn btn--ghost" onClick={editLinks}>Editar vínculos</button>
          </div>
        </div>
      ) : (
        <div className="gal-grid gal-grid--small">
          {fotos.map((f) => (
            <button key={f.id} type="button" className="gal-tile gal-tile__img" title="Abrir preview em alta"
              onClick={() => void windows.toPreviewPhoto({ ...f, galeria_id: galeriaId })}>
              <Img src={f.url_thumbnail || f.url_medium || f.url_original || null} alt={f.nome_original || ""} loading="lazy" />
            </button>
          ))}
        </div>
      )}
      {answer?.pagination?.hasNext && (
        <button type="button" className="btn btn--ghost" disabled={loading} onClick={() => void load(page + 1)}>Carregar mais</button>
      )}
    </div>
  );
  const foot = (
    <>
      {fotos.length > 0 && (
        <button type="button" className="btn btn--ghost gal-danger-text" title="Excluir todas as fotos deste formando da galeria e do armazenamento"
          onClick={() => setConfirmDelete(true)}>
          Excluir fotos
        </button>
      )}
      <button type="button" className="btn btn--ghost" onClick={editLinks}>Editar vínculos</button>
      {readingButton}
      <button type="button" className="btn btn--primary" onClick={onClose}>Fechar</button>
    </>
  );
  const one = total === 1;
  const extras = (
    <>
      {confirmDelete && (
        <ConfirmModal
          title="Excluir todas as fotos do formando?"
          danger
          requireText="EXCLUIR"
          confirmLabel="Excluir fotos"
          message={
            <p>
              As <strong>{total} {one ? "foto" : "fotos"}</strong> {one ? "vinculada" : "vinculadas"} a <strong>{nome}</strong> serão removidas da galeria{" "}
              <strong>e do armazenamento (S3)</strong>. Fotos de grupo em que outros formandos aparecem também serão apagadas para todos. Esta ação é
              irreversível.
            </p>
          }
          onClose={() => setConfirmDelete(false)}
          onConfirm={async () => {
            const r = await api.deleteFormandoFotos(galeriaId, formandoId);
            notify(`${r.deleted ?? 0} foto(s) de ${nome} excluída(s) da galeria e do armazenamento.`, "success");
            onChanged?.();
            onClose();
          }}
        />
      )}
      {linksOverlay && (
        <EditarVinculosModal
          galeriaId={galeriaId}
          usuarioId={usuarioId}
          nome={nome}
          onClose={() => setLinksOverlay(false)}
          onSaved={() => {
            setLinksOverlay(false);
            onChanged?.();
            void load(1);
          }}
        />
      )}
    </>
  );
  return (
    <FormFrame display={display} title={`Fotos · ${nome}`} onClose={onClose} foot={foot}>
      {body}
      {extras}
    </FormFrame>
  );
}
