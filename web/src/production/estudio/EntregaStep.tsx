// Studio flow, delivery: every approved photo rendered at full size, one at a time while the
// delivery has at most six uploads waiting, queued for upload into the delivery, retried up to
// three passes, and the delivery published. A second "Enviar" after an error sends only what the
// queue has not finished for this delivery.

import { useEffect, useMemo, useRef, useState } from "react";
import { DEFAULT_ADJUSTMENTS } from "../../imaging";
import { useServices } from "../../shell/services";
import { useToast } from "../../ui";
import { useUploads, type UploadTarget } from "../../uploads";
import { useEsteiraFlow } from "../flow";
import { useEsteiraNav } from "../nav";
import { envioDeps, jpgNameOf, sendPhotos, stillFailingText } from "../sendPhotos";
import type { EsteiraFoto } from "../state";
import { loadSource } from "./loadSource";

const UNEDITED = { ...DEFAULT_ADJUSTMENTS, autoLevels: false, autoColor: false };

/** Whether the bytes start as a JPEG does (FF D8 FF). */
export async function isJpeg(blob: Blob): Promise<boolean> {
  const head = blob.slice(0, 3);
  const buffer = typeof head.arrayBuffer === "function"
    ? await head.arrayBuffer()
    : await new Promise<ArrayBuffer>((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result as ArrayBuffer);
        reader.onerror = () => reject(reader.error);
        reader.readAsArrayBuffer(head);
      });
  const bytes = new Uint8Array(buffer);
  return bytes.length === 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;
}

const messageOf = (e: unknown) => (e instanceof Error && e.message ? e.message : "");

type Phase = { kind: "idle" } | { kind: "busy"; text: string } | { kind: "erro"; text: string } | { kind: "done"; count: number; notified: boolean };

export function EntregaStep() {
  const flow = useEsteiraFlow();
  const { state, update, pipeline, studio } = flow;
  const uploads = useUploads();
  const { events } = useServices();
  const { notify } = useToast();
  const [phase, setPhase] = useState<Phase>({ kind: "idle" });
  const live = useRef(true);
  const latest = useRef({ uploads, state });
  latest.current = { uploads, state };
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const toSend = state.fotos.filter((f) => f.decisao !== "excluir");

  async function fileOf(foto: EsteiraFoto): Promise<File> {
    const s = latest.current.state;
    let blob: Blob;
    if (foto.decisao === "original") {
      // An unedited photo goes up byte for byte when it is a JPEG; anything else (a developed RAW
      // arrives as JPEG already, a PNG or TIFF does not) is encoded at full size without edits,
      // so the ".jpg" name never lies about what the delivery holds.
      const source = await loadSource(flow, foto);
      blob = (await isJpeg(source)) ? source : await pipeline.renderAlta(foto, UNEDITED, s.exportQuality);
    } else {
      blob = await pipeline.renderAlta(foto, foto.adj ?? s.baseAdj, s.exportQuality);
    }
    return new File([blob], jpgNameOf(foto.nomeArquivo), { type: "image/jpeg" });
  }

  async function send() {
    const fotos = latest.current.state.fotos.filter((f) => f.decisao !== "excluir");
    try {
      let entregaId = latest.current.state.entregaId;
      if (entregaId == null) {
        setPhase({ kind: "busy", text: "Finalizando a entrega…" });
        // The id saved after a creation can be lost with the window's storage (a crash before it
        // reached the disk): a delivery the selection already has is used, never a second one.
        const selecaoId = latest.current.state.selecaoId;
        const existing = selecaoId == null ? undefined : await studio.listEntregas({ selecao_id: selecaoId, pageSize: 50 })
          .then((page) => page.items.find((e) => e.Status !== "Cancelada"))
          .catch(() => undefined);
        const created = existing ? { Id: existing.Id } : await studio.createEntrega({ selecao_id: selecaoId });
        const id = created?.Id ?? created?.id;
        if (id == null) throw new Error("Resposta inválida ao criar a entrega.");
        entregaId = Number(id);
        const fixed = entregaId;
        update((s) => ({ ...s, entregaId: fixed }));
      }
      const target: UploadTarget = { kind: "entrega", id: entregaId, nome: `Entrega #${entregaId}` };
      const left = await sendPhotos(
        {
          uploads: () => latest.current.uploads,
          fileOf,
          progress: (text) => setPhase({ kind: "busy", text }),
          alive: () => live.current,
          ...envioDeps(latest.current.state, target, update),
        },
        fotos,
        target,
      );
      if (left > 0) {
        setPhase({ kind: "erro", text: stillFailingText(left) });
        return;
      }

      setPhase({ kind: "busy", text: "Finalizando a entrega…" });
      await studio.updateEntrega(entregaId, { status: "Disponível" });
      let notified = false;
      if (latest.current.state.notificar) {
        try {
          await studio.notifyEntrega(entregaId);
          notified = true;
        } catch {
          notify("Entrega disponibilizada, mas a notificação falhou.", "info");
        }
      }
      const selecaoId = latest.current.state.selecaoId;
      if (selecaoId != null) {
        try {
          events.emitSelecaoChanged(selecaoId, false);
        } catch {
          // Other windows refresh on their own later.
        }
      }
      if (live.current) setPhase({ kind: "done", count: fotos.length, notified });
    } catch (e) {
      if (live.current) setPhase({ kind: "erro", text: messageOf(e) || "Falha no envio para a Entrega." });
    }
  }

  const edited = state.fotos.filter((f) => f.decisao === "editar").length;
  const originals = state.fotos.filter((f) => f.decisao === "original").length;
  const excluded = state.fotos.filter((f) => f.decisao === "excluir").length;
  const busy = phase.kind === "busy";
  const nav = useMemo(
    () =>
      phase.kind === "done"
        ? null
        : {
            back: () => update((s) => ({ ...s, step: "revisao" })),
            backDisabled: busy,
            primary: {
              label: phase.kind === "erro" ? "Enviar novamente" : `Enviar ${toSend.length} foto(s)`,
              disabled: busy || toSend.length === 0,
              onClick: () => void send(),
            },
          },
    // eslint-disable-next-line react-hooks/exhaustive-deps -- send reads the latest values through refs
    [phase, busy, toSend.length, update],
  );
  useEsteiraNav(nav);

  if (phase.kind === "done") {
    return (
      <div className="esteira-step-body esteira-done">
        <h2 className="esteira-step-title">Entrega enviada!</h2>
        <p>
          {phase.count} foto(s) em alta na entrega #{state.entregaId}, já disponível para o formando
          {phase.notified ? " (notificação enviada)" : ""}.
        </p>
        <div className="esteira-grid esteira-grid--small">
          {toSend.map((f) => {
            const src = pipeline.get(f.selecaoFotoId)?.afterUrl ?? f.urlThumbnail;
            return <div key={f.selecaoFotoId} className="esteira-thumb">{src ? <img src={src} alt="" /> : null}</div>;
          })}
        </div>
        <button type="button" className="btn btn--primary" onClick={flow.restart}>Concluir esteira</button>
      </div>
    );
  }

  return (
    <div className="esteira-step-body">
      <h2 className="esteira-step-title">Enviar para a Entrega</h2>
      <p className="esteira-step-intro">
        {state.entregaId != null
          ? `As fotos aprovadas serão exportadas em alta resolução e enviadas para a entrega #${state.entregaId} já existente desta seleção, que fica disponível para o formando ao final.`
          : `As fotos aprovadas serão exportadas em alta resolução e enviadas para a uma nova entrega vinculada à seleção #${state.selecaoId}, que fica disponível para o formando ao final.`}
      </p>
      <div className="esteira-pills">
        <span className="esteira-pill">{edited} editadas</span>
        <span className="esteira-pill">{originals} sem edição</span>
        <span className="esteira-pill">{excluded} não entregues</span>
      </div>
      <label className="esteira-toggle">
        <input type="checkbox" checked={state.notificar} disabled={busy} onChange={(e) => update((s) => ({ ...s, notificar: e.target.checked }))} />
        <span><strong>Notificar o formando</strong><small>Avisa no app que as fotos em alta estão disponíveis.</small></span>
      </label>
      {phase.kind === "busy" && <p className="esteira-muted">{phase.text}</p>}
      {phase.kind === "erro" && <p className="esteira-error">{phase.text}</p>}
    </div>
  );
}
