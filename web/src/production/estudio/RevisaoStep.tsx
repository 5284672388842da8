// Studio and gallery flows, review: every photo to edit is previewed with its own adjustments or
// the base ones; the operator compares, retries, excludes or keeps photos unedited.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useEsteiraFlow } from "../flow";
import { sourceLabel } from "../matching";
import { useEsteiraNav } from "../nav";
import type { Preview } from "../previewPipeline";
import type { EsteiraFoto } from "../state";
import { FotoEditor, type Adjustments } from "../../imaging";
import { Modal, Spinner } from "../../ui";

type Decision = EsteiraFoto["decisao"];

export function RevisaoStep({ back, next }: { back: string; next: string }) {
  const { state, update, pipeline } = useEsteiraFlow();
  const [, setVersion] = useState(0);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [comparing, setComparing] = useState<number | null>(null);
  const [adjusting, setAdjusting] = useState<EsteiraFoto | null>(null);
  const lastAdj = useRef<Adjustments | null>(null);
  const stateRef = useRef(state);
  stateRef.current = state;
  const redraw = useCallback(() => setVersion((v) => v + 1), []);

  const adjustmentsOf = useCallback((f: EsteiraFoto) => f.adj ?? stateRef.current.baseAdj, []);

  const processAll = useCallback(async () => {
    const photos = stateRef.current.fotos.filter((f) => f.decisao === "editar");
    setProgress({ done: 0, total: photos.length });
    await pipeline.processAll(photos, adjustmentsOf, redraw, (done, total) => setProgress({ done, total }));
    setProgress(null);
    redraw();
  }, [pipeline, adjustmentsOf, redraw]);

  useEffect(() => {
    void processAll();
    return () => pipeline.cancel();
  }, [processAll, pipeline]);

  const previews = new Map(state.fotos.map((f) => [f.selecaoFotoId, pipeline.get(f.selecaoFotoId)] as const));
  const edited = state.fotos.filter((f) => f.decisao === "editar");
  const ok = edited.filter((f) => previews.get(f.selecaoFotoId)?.status === "ok").length;
  const errors = edited.filter((f) => previews.get(f.selecaoFotoId)?.status === "erro").length;
  const originals = state.fotos.filter((f) => f.decisao === "original").length;
  const excluded = state.fotos.filter((f) => f.decisao === "excluir").length;
  const processing = progress !== null;
  const approved = edited.length + originals;
  const ready = !processing && errors === 0 && approved > 0 && ok === edited.length;

  const nav = useMemo(
    () => ({
      back: () => update((s) => ({ ...s, step: back })),
      backDisabled: processing,
      primary: {
        label: `Aprovar e continuar (${approved} foto(s))`,
        disabled: !ready,
        ...(errors > 0 ? { title: "Resolva as fotos com erro (retentar, usar original ou excluir)" } : {}),
        onClick: () => update((s) => ({ ...s, step: next })),
      },
    }),
    [back, next, processing, approved, ready, errors, update],
  );
  useEsteiraNav(nav);

  const setDecision = (id: number, decisao: Decision) =>
    update((s) => ({ ...s, fotos: s.fotos.map((f) => (f.selecaoFotoId === id ? { ...f, decisao } : f)) }));
  const retry = (f: EsteiraFoto) => void pipeline.processOne(f, adjustmentsOf(f), redraw);
  const resetException = (f: EsteiraFoto) => {
    const plain = { ...f, adj: null };
    update((s) => ({ ...s, fotos: s.fotos.map((x) => (x.selecaoFotoId === f.selecaoFotoId ? plain : x)) }));
    void pipeline.processOne(plain, stateRef.current.baseAdj, redraw);
  };

  const imageOf = (f: EsteiraFoto, p: Preview | undefined) => {
    const plain = p?.beforeUrl ?? f.urlThumbnail ?? undefined;
    if (comparing === f.selecaoFotoId || f.decisao === "original") return plain;
    return p?.afterUrl ?? plain;
  };

  return (
    <div className="esteira-step-body">
      <h2 className="esteira-step-title">Revisão</h2>
      {processing ? (
        <div className="esteira-progress">
          <span>Processando {progress.done}/{progress.total}…</span>
          <progress max={Math.max(progress.total, 1)} value={progress.done} />
          <button type="button" className="btn btn--ghost" onClick={() => pipeline.cancel()}>Cancelar processamento</button>
        </div>
      ) : (
        <div className="esteira-progress">
          <span>
            {ok} editada(s) · {originals} sem edição · {excluded} excluída(s){errors > 0 ? ` · ${errors} com erro` : ""}
          </span>
          <button type="button" className="btn btn--ghost" onClick={() => void processAll()}>Reprocessar pendentes</button>
        </div>
      )}
      <div className="esteira-grid">
        {state.fotos.map((f) => {
          const p = previews.get(f.selecaoFotoId);
          const src = imageOf(f, p);
          return (
            <div key={f.selecaoFotoId} className={f.decisao === "excluir" ? "esteira-photo is-excluded" : "esteira-photo"}>
              <div className="esteira-thumb">
                {src ? <img src={src} alt="" /> : null}
                {p?.status === "processando" && <span className="esteira-thumb-busy"><Spinner size={18} /></span>}
              </div>
              <div className="esteira-photo-info">
                <span className={`esteira-source esteira-source--${f.fonte.tipo}`}>{sourceLabel(f.fonte.tipo)}</span>
                {f.adj && <span className="esteira-badge">Exceção</span>}
                {comparing === f.selecaoFotoId && <span className="esteira-badge">Original</span>}
                <strong title={f.nomeArquivo}>{f.nomeArquivo}</strong>
                {p?.status === "erro" && (
                  <span className="esteira-error" title={p.error}>
                    Falha ao processar
                    <button type="button" className="btn btn--ghost btn--small" onClick={() => retry(f)}>Tentar de novo</button>
                  </span>
                )}
                <div className="esteira-photo-actions">
                  {f.decisao !== "excluir" && (
                    <button type="button" className="btn btn--ghost btn--small" title="Ajustar esta foto no editor"
                      onClick={() => { lastAdj.current = null; setAdjusting(f); }}>Ajustar</button>
                  )}
                  {f.adj && (
                    <button type="button" className="btn btn--ghost btn--small" title="Voltar ao preset da esteira" onClick={() => resetException(f)}>↺</button>
                  )}
                  {p?.afterUrl && (
                    <button type="button" className="btn btn--ghost btn--small" title="Segure para ver o original"
                      onPointerDown={() => setComparing(f.selecaoFotoId)} onPointerUp={() => setComparing(null)}
                      onPointerLeave={() => setComparing((c) => (c === f.selecaoFotoId ? null : c))}>◐</button>
                  )}
                  <select className="input input--small" value={f.decisao} aria-label={`Decisão para ${f.nomeArquivo}`}
                    onChange={(e) => setDecision(f.selecaoFotoId, e.target.value as Decision)}>
                    <option value="editar">Editada</option>
                    <option value="original">Sem edição</option>
                    <option value="excluir">Não entregar</option>
                  </select>
                </div>
              </div>
            </div>
          );
        })}
      </div>
      {adjusting && (
        <Modal
          title={`Ajustar a foto ${adjusting.nomeArquivo}`}
          className="esteira-adjust"
          onClose={() => setAdjusting(null)}
          foot={
            <>
              <button type="button" className="btn btn--ghost" onClick={() => setAdjusting(null)}>Cancelar</button>
              <button type="button" className="btn btn--primary" onClick={() => {
                const adj = lastAdj.current;
                const photo = adjusting;
                setAdjusting(null);
                if (!adj) return;
                const changed = { ...photo, adj };
                update((s) => ({ ...s, fotos: s.fotos.map((x) => (x.selecaoFotoId === photo.selecaoFotoId ? changed : x)) }));
                void pipeline.processOne(changed, adj, redraw);
              }}>Aplicar ajuste</button>
            </>
          }
        >
          <FotoEditor embed display="overlay" nome={adjusting.nomeArquivo}
            localPath={adjusting.fonte.localPath ?? null} url={adjusting.fonte.localPath ? null : adjusting.urlOriginal}
            initialAdj={adjusting.adj ?? state.baseAdj} onAdjChange={(adj) => { lastAdj.current = adj; }} />
        </Modal>
      )}
    </div>
  );
}
