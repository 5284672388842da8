// A graduate's photo links: the linked photos (marked to remove) and the photos that can be added
// (marked to add), saved together.

import { useCallback, useEffect, useRef, useState } from "react";
import { useServices } from "../shell/services";
import { Icon, Img, Spinner, useToast } from "../ui";
import { FormFrame, type Display } from "./common";
import { errorText, isAbort, useGalleryApi } from "./hooks";
import type { Foto } from "./types";
import "./galleries.css";

const PAGE = 40;
export const SEARCH_DEBOUNCE_MS = 300;

export type EditarVinculosModalProps = {
  galeriaId: number;
  usuarioId: number;
  nome: string;
  onClose: () => void;
  onSaved: () => void;
  display?: Display;
};

type List = { fotos: Foto[]; page: number; hasNext: boolean; total: number; loading: boolean };
const EMPTY: List = { fotos: [], page: 0, hasNext: false, total: 0, loading: true };

export function EditarVinculosModal({ galeriaId, usuarioId, nome, onClose, onSaved, display = "overlay" }: EditarVinculosModalProps) {
  const api = useGalleryApi();
  const { windows } = useServices();
  const { notify } = useToast();
  const [tab, setTab] = useState<"vinculadas" | "adicionar">("vinculadas");
  const [linked, setLinked] = useState<List>(EMPTY);
  const [available, setAvailable] = useState<List>(EMPTY);
  const [q, setQ] = useState("");
  const [semFacial, setSemFacial] = useState(false);
  const [toRemove, setToRemove] = useState<Set<number>>(new Set());
  const [toAdd, setToAdd] = useState<Set<number>>(new Set());
  const [saving, setSaving] = useState(false);
  const availAbort = useRef<AbortController | null>(null);

  const loadLinked = useCallback(async (page: number) => {
    setLinked((l) => ({ ...l, loading: true }));
    try {
      const r = await api.listVinculos(galeriaId, usuarioId, page, PAGE);
      setLinked((l) => ({ fotos: page === 1 ? r.fotos : [...l.fotos, ...r.fotos], page, hasNext: r.pagination?.hasNext === true,
        total: r.pagination?.total ?? 0, loading: false }));
    } catch (e) {
      notify(errorText(e, "Erro ao carregar fotos vinculadas"), "error");
      setLinked((l) => ({ ...l, loading: false }));
    }
  }, [api, galeriaId, usuarioId, notify]);

  const loadAvailable = useCallback(async (page: number, search: string, onlySem: boolean) => {
    availAbort.current?.abort();
    const ctrl = new AbortController();
    availAbort.current = ctrl;
    setAvailable((l) => ({ ...l, loading: true }));
    try {
      const r = await api.listVinculaveis(galeriaId, usuarioId, { page, limit: PAGE, q: search.trim(), semFacial: onlySem }, ctrl.signal);
      if (ctrl.signal.aborted) return;
      setAvailable((l) => ({ fotos: page === 1 ? r.fotos : [...l.fotos, ...r.fotos], page, hasNext: r.pagination?.hasNext === true,
        total: r.pagination?.total ?? 0, loading: false }));
    } catch (e) {
      if (isAbort(e) || ctrl.signal.aborted) return;
      notify(errorText(e, "Erro ao carregar fotos disponíveis"), "error");
      setAvailable((l) => ({ ...l, loading: false }));
    }
  }, [api, galeriaId, usuarioId, notify]);

  useEffect(() => {
    void loadLinked(1);
  }, [loadLinked]);

  // The list of photos to add follows the tab, the search and the switch after a short pause; a
  // newer change cancels the pending one.
  useEffect(() => {
    if (tab !== "adicionar") return;
    const timer = setTimeout(() => void loadAvailable(1, q, semFacial), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [tab, q, semFacial, loadAvailable]);

  useEffect(() => () => availAbort.current?.abort(), []);

  const flip = (set: Set<number>, id: number) => {
    const next = new Set(set);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  };

  const save = async () => {
    setSaving(true);
    try {
      const r = await api.saveVinculos(galeriaId, usuarioId, [...toAdd], [...toRemove]);
      notify(`Vínculos atualizados (+${r.adicionadas ?? 0} / -${r.removidas ?? 0}). Total: ${r.total_vinculos ?? 0}.`, "success");
      onSaved();
      onClose();
    } catch (e) {
      notify(errorText(e, "Erro ao salvar os vínculos"), "error");
      setSaving(false);
    }
  };

  const changed = toAdd.size + toRemove.size > 0;
  const tile = (f: Foto, marked: boolean, onClick: () => void, title: string, tag?: string) => (
    <div key={f.id} className={marked ? "gal-tile is-marked" : "gal-tile"}>
      <button type="button" className="gal-tile__img" title={title} aria-pressed={marked} onClick={onClick}>
        <Img src={f.url_thumbnail || f.url_medium || f.url_original || null} alt={f.nome_original || ""} loading="lazy" />
      </button>
      {tag && <span className="gal-tag gal-tile__tag">{tag}</span>}
      <button type="button" className="icon-btn gal-tile__view" title="Visualizar foto em alta" aria-label="Visualizar"
        onClick={() => void windows.toPreviewPhoto({ ...f, galeria_id: galeriaId })}>
        <Icon name="Show" size={14} />
      </button>
    </div>
  );

  const body = (
    <div className="gal-vinculos">
      <div className="gal-tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === "vinculadas"} className={tab === "vinculadas" ? "is-on" : undefined} onClick={() => setTab("vinculadas")}>
          Vinculadas{linked.total > 0 ? ` · ${linked.total}` : ""}
        </button>
        <button type="button" role="tab" aria-selected={tab === "adicionar"} className={tab === "adicionar" ? "is-on" : undefined} onClick={() => setTab("adicionar")}>
          Adicionar fotos
        </button>
      </div>
      {tab === "vinculadas" ? (
        <>
          <p className="muted">Toque nas fotos que deseja <strong>remover</strong> deste formando.</p>
          {linked.loading && linked.fotos.length === 0 ? <Spinner size={18} /> : linked.fotos.length === 0 ? <p className="muted">Nenhuma foto vinculada.</p> : (
            <div className="gal-grid gal-grid--small">
              {linked.fotos.map((f) => tile(f, toRemove.has(f.id), () => setToRemove((s) => flip(s, f.id)),
                toRemove.has(f.id) ? "Desfazer remoção" : "Marcar para remover", f.origem === "manual" ? "Manual" : undefined))}
            </div>
          )}
          {linked.hasNext && <button type="button" className="btn btn--ghost" disabled={linked.loading} onClick={() => void loadLinked(linked.page + 1)}>Carregar mais</button>}
        </>
      ) : (
        <>
          <div className="gal-vinculos__filters">
            <input className="input" placeholder="Buscar por nome do arquivo…" value={q} onChange={(e) => setQ(e.target.value)} />
            <label className="gal-check">
              <input type="checkbox" checked={semFacial} onChange={(e) => setSemFacial(e.target.checked)} /> Apenas sem facial
            </label>
          </div>
          <p className="muted">Toque nas fotos que deseja <strong>adicionar</strong> a este formando (vínculo manual, sem reconhecimento facial).</p>
          {available.loading && available.fotos.length === 0 ? <Spinner size={18} /> : available.fotos.length === 0 ? <p className="muted">Nenhuma foto disponível.</p> : (
            <div className="gal-grid gal-grid--small">
              {available.fotos.map((f) => tile(f, toAdd.has(f.id), () => setToAdd((s) => flip(s, f.id)),
                toAdd.has(f.id) ? "Desfazer adição" : "Marcar para adicionar"))}
            </div>
          )}
          {available.hasNext && (
            <button type="button" className="btn btn--ghost" disabled={available.loading} onClick={() => void loadAvailable(available.page + 1, q, semFacial)}>
              Carregar mais
            </button>
          )}
        </>
      )}
    </div>
  );
  const foot = (
    <>
      <span className="gal-vinculos__pending">
        {changed ? <><span className="gal-plus">+{toAdd.size}</span> <span className="gal-minus">−{toRemove.size}</span></> : <span className="muted">Nenhuma alteração</span>}
      </span>
      <button type="button" className="btn btn--ghost" disabled={saving} onClick={onClose}>Cancelar</button>
      <button type="button" className="btn btn--primary" disabled={!changed || saving} onClick={() => void save()}>
        {saving && <Spinner size={14} />} Salvar alterações
      </button>
    </>
  );
  return (
    <FormFrame display={display} title={`Editar vínculos · ${nome}`} onClose={onClose} foot={foot}>
      {body}
    </FormFrame>
  );
}
