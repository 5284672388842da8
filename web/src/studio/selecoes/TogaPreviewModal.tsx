// The gown photo check: the server removes the photo's background, the staff approve the result as
// the graduate's profile photo or refuse it (and the preview is discarded).

import { useEffect, useRef, useState } from "react";
import { Icon, Img, Spinner, useToast } from "../../ui";
import type { Id, SelecaoFoto } from "../types";
import { messageOf, useStudioApi } from "../shared/hooks";
import { StudioDialog } from "../shared/ui";

type State =
  | { kind: "processing" }
  | { kind: "ready"; url: string; key: string }
  | { kind: "confirming"; url: string; key: string }
  | { kind: "error"; message: string };

export type TogaPreviewModalProps = {
  selecaoId: Id;
  foto: SelecaoFoto;
  formandoNome?: string | null | undefined;
  onClose: (confirmed: boolean) => void;
};

export function TogaPreviewModal({ selecaoId, foto, formandoNome, onClose }: TogaPreviewModalProps) {
  const studio = useStudioApi();
  const toast = useToast();
  const [state, setState] = useState<State>({ kind: "processing" });
  const discarded = useRef(false);

  useEffect(() => {
    const controller = new AbortController();
    studio.previewToga(selecaoId, foto.id, { signal: controller.signal }).then(
      (answer) => !controller.signal.aborted && setState({ kind: "ready", url: answer?.preview_url || answer?.url || "", key: answer?.s3_key ?? "" }),
      (error: unknown) =>
        !controller.signal.aborted && setState({ kind: "error", message: messageOf(error, "Não foi possível gerar a prévia sem fundo.") }),
    );
    return () => controller.abort();
  }, [studio, selecaoId, foto.id]);

  const busy = state.kind === "processing" || state.kind === "confirming";

  const refuse = () => {
    if (busy) return;
    // Discarded once, and only when there is a key; its failure changes nothing for the user.
    if (state.kind === "ready" && state.key && !discarded.current) {
      discarded.current = true;
      studio.descartarToga(selecaoId, state.key).catch(() => {});
    }
    onClose(false);
  };

  const approve = async () => {
    if (state.kind !== "ready") return;
    setState({ kind: "confirming", url: state.url, key: state.key });
    try {
      await studio.confirmarToga(selecaoId, state.key);
    } catch (error) {
      toast.notify(messageOf(error, "Erro ao definir a foto de toga"), "error");
      setState({ kind: "ready", url: state.url, key: state.key });
      return;
    }
    // The approved key must never be discarded afterwards.
    discarded.current = true;
    toast.notify("Foto de toga definida para o formando.", "success");
    onClose(true);
  };

  const original = foto.url_original || foto.url_thumbnail;
  return (
    <StudioDialog
      display="overlay"
      onClose={busy ? undefined : refuse}
      className="toga"
      label="Foto de toga"
      head={
        <div className="toga__title">
          <Icon name="Graduated" size={18} />
          <strong> Foto de toga</strong>
          {formandoNome && <span className="st-muted"> {formandoNome}</span>}
        </div>
      }
      foot={
        <>
          <button type="button" className="btn btn--ghost" disabled={busy} onClick={refuse}>
            {state.kind === "error" ? "Fechar" : "Recusar"}
          </button>
          {state.kind !== "error" && (
            <button type="button" className="btn btn--primary" disabled={state.kind !== "ready"} onClick={() => void approve()}>
              {state.kind === "confirming" ? <Spinner size={14} /> : <Icon name="Shield done" size={14} />} Aprovar e enviar
            </button>
          )}
        </>
      }
    >
      <p className="st-muted">Confira como a foto ficou sem fundo. Aprove para enviar como foto de toga do perfil ou recuse para descartar.</p>
      <div className="toga__pair">
        <figure>
          <figcaption>Original</figcaption>
          <Img src={original} alt="Original" />
        </figure>
        <figure>
          <figcaption>
            Sem fundo {state.kind === "processing" && <span className="st-muted">(gerando…)</span>}
          </figcaption>
          {state.kind === "processing" ? (
            <div className="toga__wait">
              <Spinner size={22} />
              <span>Removendo o fundo com IA… pode levar alguns segundos.</span>
            </div>
          ) : state.kind === "error" ? (
            <div className="toga__wait toga__wait--error">{state.message}</div>
          ) : (
            <Img src={state.url} alt="Sem fundo" className="toga__cut" />
          )}
        </figure>
      </div>
    </StudioDialog>
  );
}
