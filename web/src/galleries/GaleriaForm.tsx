// The new-gallery and edit-gallery forms: one form, as an overlay over the main window or filling a
// window of its own.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { useLoad, useOnFailure } from "../lib/useLoad";
import { Icon, Spinner, useToast } from "../ui";
import { FormFrame, useDropdown, type Display } from "./common";
import { errorText, useGalleryApi } from "./hooks";
import { turmaLabel } from "./logic";
import type { Galeria, GaleriaInput, PlanoOuExtra, Turma } from "./types";
import "./galleries.css";

export type { Display };

const CATEGORIES: [string, string, string][] = [
  ["fotos", "Fotos", "Upload de imagens"],
  ["selecao-pedido", "Seleção + Pedido", "Formandos escolhem e compram"],
  ["video", "Vídeo (Vimeo)", "Links do Vimeo"],
  ["video-local", "Vídeo Local", "Upload direto de arquivos"],
];

const TIPOS: [string, string][] = [
  ["meeting", "Reunião"], ["photoshoot", "Ensaio fotográfico"], ["party", "Festa"], ["graduation", "Graduella"],
  ["ceremony", "Cerimônia"], ["personal", "Pessoal"], ["other", "Outro"],
];

const truthy = (v: unknown) => v === true || v === 1 || v === "1";

type FormState = {
  categoria: string;
  nome: string;
  descricao: string;
  turmaId: number | null;
  tipo: string;
  facial: boolean;
  publica: boolean;
  restricaoPlano: boolean;
  planos: number[];
  restricaoExtra: boolean;
  extras: number[];
};

function initialState(galeria?: Galeria): FormState {
  if (!galeria) {
    return { categoria: "fotos", nome: "", descricao: "", turmaId: null, tipo: "photoshoot", facial: true, publica: true,
      restricaoPlano: false, planos: [], restricaoExtra: false, extras: [] };
  }
  return {
    categoria: galeria.categoria || "fotos",
    nome: galeria.nome ?? "",
    descricao: galeria.descricao ?? "",
    turmaId: galeria.codigo_turma_id ?? null,
    tipo: galeria.tipo || "photoshoot",
    facial: truthy(galeria.reconhecimento_facial_ativo),
    publica: truthy(galeria.is_publica),
    restricaoPlano: truthy(galeria.restricao_plano_ativa),
    planos: (galeria.planos ?? []).map(Number),
    restricaoExtra: truthy(galeria.restricao_extra_ativa),
    extras: (galeria.extras ?? []).map(Number),
  };
}

/** The fields sent to the API. */
export function galeriaInput(s: FormState, creating: boolean): GaleriaInput {
  return {
    nome: s.nome.trim(),
    descricao: s.descricao.trim() || null,
    tipo: s.tipo,
    ...(creating ? { categoria: s.categoria } : {}),
    codigo_turma_id: Number(s.turmaId),
    is_publica: s.publica,
    reconhecimento_facial_ativo: s.facial,
    restricao_plano_ativa: s.restricaoPlano,
    planos: s.restricaoPlano ? s.planos : [],
    restricao_extra_ativa: s.restricaoExtra,
    extras: s.restricaoExtra ? s.extras : [],
  };
}

export type NovaGaleriaModalProps = { onClose: () => void; onCreated: (id: number) => void; display?: Display };
export type EditarGaleriaModalProps = { galeria: Galeria; onClose: () => void; onSaved: (g: Galeria) => void; display?: Display };

export function NovaGaleriaModal({ onClose, onCreated, display = "overlay" }: NovaGaleriaModalProps) {
  return <GaleriaForm onClose={onClose} onDone={(g) => onCreated(g.id)} display={display} />;
}

export function EditarGaleriaModal({ galeria, onClose, onSaved, display = "overlay" }: EditarGaleriaModalProps) {
  return <GaleriaForm galeria={galeria} onClose={onClose} onDone={onSaved} display={display} />;
}

function Switch({ label, hint, checked, disabled, onChange }: { label: string; hint: ReactNode; checked: boolean; disabled: boolean; onChange: (v: boolean) => void }) {
  return (
    <label className="gal-switch">
      <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span className="gal-switch__track" aria-hidden="true" />
      <span>
        <strong>{label}</strong>
        <small className="muted">{hint}</small>
      </span>
    </label>
  );
}

type ListProps = { title: string; items: PlanoOuExtra[]; loading: boolean; loadingText: string; emptyText: string; chosen: number[]; disabled: boolean;
  onChange: (ids: number[]) => void; hint: ReactNode };

function ChoiceList({ title, items, loading, loadingText, emptyText, chosen, disabled, onChange, hint }: ListProps) {
  return (
    <div className="gal-choices">
      <span className="gal-choices__title">{title}</span>
      {loading ? <span className="muted">{loadingText}</span> : items.length === 0 ? <span className="muted">{emptyText}</span> : (
        <div className="gal-choices__list">
          {items.map((item) => (
            <label key={item.id} className="gal-check">
              <input
                type="checkbox"
                checked={chosen.includes(Number(item.id))}
                disabled={disabled}
                onChange={(e) => onChange(e.target.checked ? [...chosen, Number(item.id)] : chosen.filter((id) => id !== Number(item.id)))}
              />
              {item.nome}
            </label>
          ))}
        </div>
      )}
      <p className="muted gal-choices__hint">{hint}</p>
    </div>
  );
}

const NO_TURMAS: Turma[] = [];
const NO_ESCOLHAS: PlanoOuExtra[] = [];

function GaleriaForm({ galeria, onClose, onDone, display }: { galeria?: Galeria; onClose: () => void; onDone: (g: Galeria) => void; display: Display }) {
  const api = useGalleryApi();
  const { notify } = useToast();
  const creating = !galeria;
  const [s, setS] = useState<FormState>(() => initialState(galeria));
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<FormState>) => setS((prev) => ({ ...prev, ...patch }));
  const firstTurma = useRef(true);

  const turmasLoad = useLoad((signal) => api.listTurmas(signal), [api]);
  useOnFailure(turmasLoad.error, (e) => notify(errorText(e, "Erro ao carregar turmas"), "error"));
  const turmas = turmasLoad.data ?? NO_TURMAS;
  const loadingTurmas = turmasLoad.loading;

  // The class's plans and extras; without a class there are none.
  const turmaId = s.turmaId;
  const planosLoad = useLoad((signal) => api.listPlanosDisponiveis(turmaId, signal), [api, turmaId], { enabled: turmaId !== null });
  useOnFailure(planosLoad.error, () => notify("Erro ao carregar planos", "error"));
  const extrasLoad = useLoad((signal) => api.listExtrasDisponiveis(turmaId, signal), [api, turmaId], { enabled: turmaId !== null });
  useOnFailure(extrasLoad.error, () => notify("Erro ao carregar extras", "error"));
  const planos = planosLoad.data ?? NO_ESCOLHAS;
  const extras = extrasLoad.data ?? NO_ESCOLHAS;
  const loadingPlanos = turmaId !== null && planosLoad.loading;
  const loadingExtras = turmaId !== null && extrasLoad.loading;
  const { setData: setPlanos } = planosLoad;
  const { setData: setExtras } = extrasLoad;

  useEffect(() => {
    // The edit form keeps the gallery's own choices on its first load; any change of class empties them.
    const keep = firstTurma.current && !creating;
    firstTurma.current = false;
    if (turmaId === null) {
      setPlanos(() => undefined);
      setExtras(() => undefined);
      set({ restricaoPlano: false, restricaoExtra: false, planos: [], extras: [] });
      return;
    }
    if (!keep) set({ planos: [], extras: [] });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [turmaId]);

  const save = async () => {
    if (!s.nome.trim()) {
      notify("Informe o nome da galeria", "error");
      return;
    }
    if (s.turmaId === null) {
      notify("Selecione uma turma", "error");
      return;
    }
    setSaving(true);
    try {
      if (creating) {
        const g = await api.createGaleria(galeriaInput(s, true));
        notify("Galeria criada", "success");
        onDone(g);
      } else {
        const g = await api.updateGaleria(galeria.id, galeriaInput(s, false));
        notify("Galeria atualizada", "success");
        onDone(g);
      }
    } catch (e) {
      notify(errorText(e, creating ? "Erro ao criar galeria" : "Erro ao salvar galeria"), "error");
    } finally {
      setSaving(false);
    }
  };

  const body = (
    <div className="gal-form">
      {creating && (
        <fieldset className="gal-form__field">
          <legend>Categoria</legend>
          <div className="gal-form__cats">
            {CATEGORIES.map(([value, label, hint]) => (
              <button key={value} type="button" disabled={saving} className={s.categoria === value ? "gal-cat is-on" : "gal-cat"} onClick={() => set({ categoria: value })}>
                <strong>{label}</strong>
                <small className="muted">{hint}</small>
              </button>
            ))}
          </div>
        </fieldset>
      )}
      <label className="gal-form__field">
        <span>Nome da galeria</span>
        <input
          className="input"
          value={s.nome}
          disabled={saving}
          placeholder="Ex.: Sessão de Graduella — Turma 2025"
          onChange={(e) => set({ nome: e.target.value })}
        />
      </label>
      <label className="gal-form__field">
        <span>Descrição (opcional)</span>
        <textarea
          className="input"
          rows={2}
          value={s.descricao}
          disabled={saving}
          placeholder="Detalhes opcionais sobre o conteúdo da galeria"
          onChange={(e) => set({ descricao: e.target.value })}
        />
      </label>
      <div className="gal-form__row">
        <div className="gal-form__field">
          <span>Turma</span>
          <TurmaPicker turmas={turmas} loading={loadingTurmas} value={s.turmaId} disabled={saving} onChange={(turmaId) => set({ turmaId })} />
        </div>
        <label className="gal-form__field">
          <span>Tipo</span>
          <select className="input" value={s.tipo} disabled={saving} onChange={(e) => set({ tipo: e.target.value })}>
            {TIPOS.map(([v, l]) => <option key={v} value={v}>{l}</option>)}
          </select>
        </label>
      </div>
      <Switch label="Reconhecimento facial" hint="Leitura da facial de todas as fotos." checked={s.facial} disabled={saving} onChange={(facial) => set({ facial })} />
      <Switch label="Galeria pública" hint="Disponível para qualquer formando da turma." checked={s.publica} disabled={saving} onChange={(publica) => set({ publica })} />
      {s.turmaId !== null && (
        <>
          <Switch label="Restringir por plano" hint="Apenas formandos com um plano selecionado verão esta galeria." checked={s.restricaoPlano}
            disabled={saving} onChange={(restricaoPlano) => set({ restricaoPlano })} />
          {s.restricaoPlano && (
            <ChoiceList title="Planos com acesso" items={planos} loading={loadingPlanos} loadingText="Carregando planos…"
              emptyText="Nenhum plano cadastrado para esta turma." chosen={s.planos} disabled={saving} onChange={(ids) => set({ planos: ids })}
              hint={<>Somente formandos com um destes planos <strong>ativos</strong> verão a galeria. Sem nenhum plano marcado, ela ficará <strong>oculta para todos</strong>.</>} />
          )}
          <Switch label="Restringir por extra" hint="Apenas formandos que contrataram um dos extras selecionados verão esta galeria." checked={s.restricaoExtra}
            disabled={saving} onChange={(restricaoExtra) => set({ restricaoExtra })} />
          {s.restricaoExtra && (
            <ChoiceList title="Extras com acesso" items={extras} loading={loadingExtras} loadingText="Carregando extras…"
              emptyText="Nenhum extra cadastrado para esta turma." chosen={s.extras} disabled={saving} onChange={(ids) => set({ extras: ids })}
              hint={<>Somente formandos que contrataram um destes extras <strong>ativos</strong> verão a galeria. Sem nenhum extra marcado, ela ficará <strong>oculta para todos</strong>.</>} />
          )}
        </>
      )}
    </div>
  );
  const foot = (
    <>
      <button type="button" className="btn btn--ghost" disabled={saving} onClick={onClose}>Cancelar</button>
      <button type="button" className="btn btn--primary" disabled={saving} onClick={() => void save()}>
        {saving && <Spinner size={14} />}
        {creating ? "Criar galeria" : "Salvar alterações"}
      </button>
    </>
  );
  return (
    <FormFrame display={display} className="gal-form-modal" title={creating ? "Nova galeria" : "Editar galeria"} onClose={saving ? undefined : onClose}
      foot={foot}>
      {body}
    </FormFrame>
  );
}

function TurmaPicker({ turmas, loading, value, disabled, onChange }: { turmas: Turma[]; loading: boolean; value: number | null; disabled: boolean;
  onChange: (id: number | null) => void }) {
  const { open, setOpen, ref } = useDropdown<HTMLDivElement>();
  const [q, setQ] = useState("");
  const chosen = turmas.find((t) => t.id === value);
  const needle = q.trim().toLowerCase();
  const matches = turmas.filter((t) =>
    !needle || [t.nome, t.curso, t.codigo, t.anoGraduella].some((v) => String(v ?? "").toLowerCase().includes(needle)));
  return (
    <div className="gal-combo" ref={ref}>
      <input
        className="input"
        aria-label="Turma"
        disabled={disabled}
        value={open ? q : chosen ? turmaLabel(chosen) : ""}
        placeholder={loading ? "Carregando…" : chosen ? turmaLabel(chosen) : "Buscar turma…"}
        onFocus={() => {
          setQ("");
          setOpen(true);
        }}
        onChange={(e) => setQ(e.target.value)}
      />
      {value !== null && !disabled && (
        <button type="button" className="icon-btn gal-combo__clear" aria-label="Limpar turma" title="Limpar turma" onClick={() => onChange(null)}>
          <Icon name="Close remove" size={14} />
        </button>
      )}
      {open && !loading && (
        <div className="gal-combo__menu" role="listbox">
          {matches.map((t) => (
            <button key={t.id} type="button" role="option" aria-selected={t.id === value} className={t.id === value ? "is-on" : undefined}
              onClick={() => { onChange(t.id); setOpen(false); }}>
              {turmaLabel(t)}
            </button>
          ))}
          {matches.length === 0 && <span className="muted">Nenhuma turma encontrada</span>}
        </div>
      )}
    </div>
  );
}
