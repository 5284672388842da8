// The duplicate finder: photos of one gallery that share a file name, grouped by the server, with
// all but the oldest of each group marked for deletion.

import { useMemo, useState } from "react";
import { Icon, Img, Modal, Spinner, useToast } from "../ui";
import { formatBytes } from "../lib/format";
import { useLoad } from "../lib/useLoad";
import { deleteEach } from "./common";
import { errorText, useGalleryApi } from "./hooks";
import { defaultDuplicateMarks, duplicateSummary } from "./logic";
import type { Galeria, GrupoDuplicado } from "./types";

const GROUPS_STEP = 40;
const NO_GRUPOS: GrupoDuplicado[] = [];

const when = (iso: string | null | undefined) => {
  if (!iso) return " ";
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? " " : d.toLocaleString("pt-BR");
};

export type DuplicatesDialogProps = { galeria: Galeria; provider: string; onClose: () => void; onDeleted: () => void };

export function DuplicatesDialog({ galeria, provider, onClose, onDeleted }: DuplicatesDialogProps) {
  const api = useGalleryApi();
  const { notify } = useToast();
  const analysis = useLoad((signal) => api.listFotosDuplicadas(galeria.id, signal), [api, galeria.id]);
  const grupos = analysis.data ?? NO_GRUPOS;
  const { loading, reload: analyse } = analysis;
  const error = analysis.error ? errorText(analysis.error, "Erro ao analisar as fotos") : null;
  const [marks, setMarks] = useState<Set<number>>(new Set());
  const [shown, setShown] = useState(GROUPS_STEP);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  // Each analysis starts with all but the oldest of each group marked, and its first groups shown.
  const [markedFor, setMarkedFor] = useState(grupos);
  if (markedFor !== grupos) {
    setMarkedFor(grupos);
    setMarks(defaultDuplicateMarks(grupos));
    setShown(GROUPS_STEP);
  }

  const summary = useMemo(() => duplicateSummary(grupos, marks), [grupos, marks]);
  const busy = progress !== null;

  const toggle = (id: number) =>
    setMarks((m) => {
      const next = new Set(m);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const deleteMarked = async () => {
    const targets = grupos.flatMap((g) => g.fotos).filter((f) => marks.has(f.id));
    setProgress({ done: 0, total: targets.length });
    const { ok, failed } = await deleteEach(api, targets, provider, (done) => setProgress({ done, total: targets.length }));
    setProgress(null);
    if (ok) notify(ok === 1 ? "1 foto duplicada excluída" : `${ok} fotos duplicadas excluídas`, "success");
    if (failed) notify(`${failed} não puderam ser excluídas`, "error");
    onDeleted();
    analyse();
  };

  const rest = grupos.length - shown;
  return (
    <Modal
      className="gal-dups"
      title={`Arquivos duplicados · ${galeria.nome}`}
      icon={<Icon name="Scan image" size={18} />}
      {...(busy ? {} : { onClose })}
      foot={
        <>
          <button type="button" className="btn btn--ghost" disabled={busy || loading} onClick={analyse}>Reanalisar</button>
          <button type="button" className="btn btn--ghost" disabled={busy} onClick={onClose}>Fechar</button>
          <button type="button" className="btn btn--danger" disabled={busy || summary.selected === 0} onClick={() => void deleteMarked()}>
            {busy && <Spinner size={14} />}
            Excluir selecionadas ({summary.selected}){progress ? ` ${progress.done}/${progress.total}` : ""}
          </button>
        </>
      }
    >
      <p className="muted">
        Fotos são consideradas duplicadas quando têm o mesmo nome de arquivo. Por padrão, mantemos a foto mais antiga de cada grupo e marcamos as
        demais para exclusão. Revise antes de excluir — a ação não pode ser desfeita.
      </p>
      {loading ? (
        <div className="gal-dups__loading"><Spinner size={18} /> Analisando fotos da galeria…</div>
      ) : error ? (
        <p className="gal-danger-text">{error}</p>
      ) : grupos.length === 0 ? (
        <div className="gal-empty">
          <h3>Nenhuma duplicada</h3>
          <p className="muted">Não há fotos com o mesmo nome nesta galeria.</p>
        </div>
      ) : (
        <>
          <div className="gal-dups__summary">
            <span>{summary.text}</span>
            <span>{summary.selected} selecionada(s)</span>
            <button type="button" className="btn btn--ghost" disabled={busy} onClick={() => setMarks(defaultDuplicateMarks(grupos))}>Manter 1 por grupo</button>
            <button type="button" className="btn btn--ghost" disabled={busy} onClick={() => setMarks(new Set())}>Desmarcar todas</button>
          </div>
          {summary.warning && <p className="gal-warning">{summary.warning}</p>}
          {grupos.slice(0, shown).map((g) => (
            <div key={g.chave} className="gal-dups__group">
              <h4>{g.nome}</h4>
              <div className="gal-dups__photos">
                {g.fotos.map((f, i) => {
                  const marked = marks.has(f.id);
                  const label = marked ? "Excluir" : i === 0 ? "Manter" : `#${i + 1}`;
                  return (
                    <button
                      key={f.id}
                      type="button"
                      disabled={busy}
                      className={marked ? "gal-dups__photo is-marked" : "gal-dups__photo"}
                      onClick={() => toggle(f.id)}
                    >
                      <Img src={f.url_thumbnail || f.url_medium || f.url_original || null} alt="" loading="lazy" />
                      <span className="gal-dups__tag" {...(i === 0 && !marked ? { title: "Mais antiga (mantida por padrão)" } : {})}>{label}</span>
                      <small>
                        ID {f.id} · {formatBytes(f.tamanho_arquivo)}
                        {f.largura && f.altura ? ` · ${f.largura}×${f.altura}` : ""}
                      </small>
                      <small className="muted">{when(f.created_at)}</small>
                      <small className="muted">{(f.storage_provider || galeria.storage_provider_type || "LOCAL").toUpperCase()}</small>
                    </button>
                  );
                })}
              </div>
            </div>
          ))}
          {rest > 0 && (
            <button type="button" className="btn btn--ghost" onClick={() => setShown((n) => n + GROUPS_STEP)}>
              Mostrar mais {Math.min(GROUPS_STEP, rest)} de {rest} grupos
            </button>
          )}
        </>
      )}
    </Modal>
  );
}
