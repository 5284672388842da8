// Gallery flow, last step: the new gallery's data; the gallery is created once, then every
// approved photo is rendered at full size and queued into it (the same sending as a delivery).

import { useEffect, useMemo, useRef, useState } from "react";
import { useGalleryApi, type PlanoOuExtra, type Turma } from "../../galleries";
import { answeredId } from "../../lib/ids";
import { useUploads, type UploadTarget } from "../../uploads";
import { useEsteiraFlow } from "../flow";
import { useEsteiraNav } from "../nav";
import { envioDeps, jpgNameOf, sendPhotos, stillFailingText } from "../sendPhotos";
import type { EsteiraFoto, GaleriaDraft } from "../state";

export const GALLERY_CATEGORIES = [
  { value: "fotos", label: "Fotos", hint: "Upload de imagens" },
  { value: "selecao-pedido", label: "Seleção + Pedido", hint: "Formandos escolhem e compram" },
] as const;

export const GALLERY_TYPES = [
  ["photoshoot", "Ensaio fotográfico"],
  ["party", "Festa"],
  ["graduation", "Graduella"],
  ["ceremony", "Cerimônia"],
  ["meeting", "Reunião"],
  ["personal", "Pessoal"],
  ["other", "Outro"],
] as const;

/** How a class reads in the combo: its name, course and year, the present ones. */
export const turmaLabel = (t: Turma): string => [t.nome || "Turma", t.curso, t.anoGraduella].filter((v) => v !== null && v !== undefined && v !== "").join(" · ");

export const turmaMatches = (t: Turma, text: string): boolean => {
  const q = text.trim().toLowerCase();
  if (!q) return true;
  return [t.nome, t.curso, t.codigo, t.anoGraduella].some((v) => v !== null && v !== undefined && String(v).toLowerCase().includes(q));
};

const messageOf = (e: unknown) => (e instanceof Error && e.message ? e.message : "");

type Phase = { kind: "idle" } | { kind: "busy"; text: string } | { kind: "erro"; text: string } | { kind: "done"; count: number };

export function DadosStep() {
  const flow = useEsteiraFlow();
  const { state, update, pipeline } = flow;
  const galleries = useGalleryApi();
  const uploads = useUploads();
  const [phase, setPhase] = useState<Phase>({ kind: "idle" });
  const [turmas, setTurmas] = useState<Turma[] | null>(null);
  const [turmasError, setTurmasError] = useState("");
  const [planos, setPlanos] = useState<PlanoOuExtra[] | null>(null);
  const [planosError, setPlanosError] = useState("");
  const [search, setSearch] = useState("");
  const [menuOpen, setMenuOpen] = useState(false);
  const combo = useRef<HTMLDivElement>(null);
  const live = useRef(true);
  const latest = useRef({ uploads, state });
  latest.current = { uploads, state };
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const draft = state.galeriaDraft;
  const setDraft = (change: Partial<GaleriaDraft>) => update((s) => ({ ...s, galeriaDraft: { ...s.galeriaDraft, ...change } }));
  const busy = phase.kind === "busy";

  useEffect(() => {
    galleries.listTurmas().then(setTurmas).catch((e: unknown) => {
      setTurmas([]);
      setTurmasError(messageOf(e) || "Erro ao carregar turmas");
    });
  }, [galleries]);

  useEffect(() => {
    if (draft.turmaId == null) return;
    let on = true;
    setPlanos(null);
    setPlanosError("");
    galleries
      .listPlanosDisponiveis(draft.turmaId)
      .then((list) => on && setPlanos(list))
      .catch((e: unknown) => {
        if (!on) return;
        setPlanos([]);
        setPlanosError(messageOf(e) || "Erro ao carregar planos");
      });
    return () => {
      on = false;
    };
  }, [galleries, draft.turmaId]);

  useEffect(() => {
    if (!menuOpen) return;
    const close = (event: MouseEvent) => {
      if (!combo.current?.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [menuOpen]);

  const toSend = state.fotos.filter((f) => f.decisao !== "excluir");
  const chosenTurma = turmas?.find((t) => t.id === draft.turmaId) ?? null;

  async function fileOf(foto: EsteiraFoto): Promise<File> {
    const s = latest.current.state;
    const blob = await pipeline.renderAlta(foto, foto.adj ?? s.baseAdj, s.exportQuality);
    return new File([blob], jpgNameOf(foto.nomeArquivo), { type: "image/jpeg" });
  }

  async function send() {
    const s = latest.current.state;
    const fotos = s.fotos.filter((f) => f.decisao !== "excluir");
    const nome = s.galeriaDraft.nome.trim();
    try {
      let galeriaId = s.galeriaId;
      if (galeriaId == null) {
        if (!nome) throw new Error("Informe o nome da galeria.");
        if (s.galeriaDraft.turmaId == null) throw new Error("Selecione a turma.");
        setPhase({ kind: "busy", text: "Criando a galeria…" });
        const d = s.galeriaDraft;
        const created = await galleries.createGaleria({
          nome,
          descricao: d.descricao.trim() || null,
          tipo: d.tipo,
          categoria: d.categoria,
          codigo_turma_id: d.turmaId!,
          is_publica: d.isPublica,
          reconhecimento_facial_ativo: d.facialAtivo,
          restricao_plano_ativa: d.restricaoAtiva,
          planos: d.restricaoAtiva ? (d.planos as number[]) : [],
          restricao_extra_ativa: false,
          extras: [],
        });
        const id = answeredId(created?.id);
        if (id === null) throw new Error("Resposta inválida ao criar a galeria.");
        galeriaId = id;
        const fixed = id;
        update((x) => ({ ...x, galeriaId: fixed }));
      }
      const target: UploadTarget = { kind: "gallery", id: galeriaId, nome };
      const left = await sendPhotos(
        {
          uploads: () => latest.current.uploads, fileOf, progress: (text) => setPhase({ kind: "busy", text }), alive: () => live.current,
          ...envioDeps(latest.current.state, target, update),
        },
        fotos,
        target,
      );
      if (!live.current) return;
      if (left > 0) setPhase({ kind: "erro", text: stillFailingText(left) });
      else setPhase({ kind: "done", count: fotos.length });
    } catch (e) {
      if (live.current) setPhase({ kind: "erro", text: messageOf(e) || "Falha ao criar/enviar a galeria." });
    }
  }

  const ready = !busy && draft.nome.trim() !== "" && draft.turmaId != null && toSend.length > 0;
  const nav = useMemo(
    () =>
      phase.kind === "done"
        ? null
        : {
            back: () => update((s) => ({ ...s, step: "revisao" })),
            backDisabled: busy,
            primary: {
              label: phase.kind === "erro" ? "Tentar novamente" : state.galeriaId != null ? `Enviar ${toSend.length} foto(s)` : `Criar galeria e enviar ${toSend.length} foto(s)`,
              disabled: !ready,
              ...(ready || busy ? {} : { title: "Informe o nome e a turma da galeria" }),
              onClick: () => void send(),
            },
          },
    // eslint-disable-next-line react-hooks/exhaustive-deps -- send reads the latest values through refs
    [phase, busy, ready, toSend.length, state.galeriaId, update],
  );
  useEsteiraNav(nav);

  if (phase.kind === "done") {
    return (
      <div className="esteira-step-body esteira-done">
        <h2 className="esteira-step-title">Galeria criada!</h2>
        <p>{phase.count} foto(s) em alta na galeria {draft.nome.trim()} (#{state.galeriaId}).</p>
        <div className="esteira-grid esteira-grid--small">
          {toSend.slice(0, 24).map((f) => {
            const src = pipeline.get(f.selecaoFotoId)?.afterUrl;
            return <div key={f.selecaoFotoId} className="esteira-thumb">{src ? <img src={src} alt="" /> : null}</div>;
          })}
        </div>
        <button type="button" className="btn btn--primary" onClick={flow.restart}>Concluir esteira</button>
      </div>
    );
  }

  const shownTurmas = (turmas ?? []).filter((t) => turmaMatches(t, search));
  return (
    <div className="esteira-step-body esteira-form">
      <h2 className="esteira-step-title">Dados da galeria</h2>
      <p className="esteira-step-intro">As {toSend.length} foto(s) aprovadas serão exportadas em alta e enviadas para uma galeria nova com estes dados.</p>
      <fieldset className="esteira-fields" disabled={busy}>
        <div className="esteira-field">
          <span>Categoria</span>
          <div className="esteira-categories">
            {GALLERY_CATEGORIES.map((c) => (
              <button key={c.value} type="button" aria-pressed={draft.categoria === c.value}
                className={draft.categoria === c.value ? "esteira-category is-chosen" : "esteira-category"}
                onClick={() => setDraft({ categoria: c.value })}>
                <strong>{c.label}</strong>
                <small>{c.hint}</small>
              </button>
            ))}
          </div>
        </div>
        <label className="esteira-field">
          <span>Nome da galeria</span>
          <input className="input" value={draft.nome} placeholder="Ex.: Sessão de Graduella — Turma 2025" onChange={(e) => setDraft({ nome: e.target.value })} />
        </label>
        <label className="esteira-field">
          <span>Descrição (opcional)</span>
          <textarea className="input esteira-textarea" value={draft.descricao} placeholder="Detalhes opcionais sobre o conteúdo da galeria"
            onChange={(e) => setDraft({ descricao: e.target.value })} />
        </label>
        <label className="esteira-field">
          <span>Tipo</span>
          <select className="input" value={draft.tipo} onChange={(e) => setDraft({ tipo: e.target.value })}>
            {GALLERY_TYPES.map(([value, label]) => <option key={value} value={value}>{label}</option>)}
          </select>
        </label>
        <div className="esteira-field" ref={combo}>
          <span>Turma</span>
          <div className="esteira-combo">
            <input className="input" value={menuOpen ? search : chosenTurma ? turmaLabel(chosenTurma) : search}
              placeholder={turmas === null ? "Carregando…" : "Buscar turma…"} aria-label="Turma"
              onFocus={() => setMenuOpen(true)} onChange={(e) => { setSearch(e.target.value); setMenuOpen(true); }} />
            {draft.turmaId != null && (
              <button type="button" className="btn btn--ghost btn--small" aria-label="Limpar turma"
                onClick={() => setDraft({ turmaId: null, restricaoAtiva: false, planos: [] })}>×</button>
            )}
            {menuOpen && (
              <ul className="esteira-combo-menu" role="listbox">
                {turmasError ? <li className="esteira-error">{turmasError}</li>
                  : shownTurmas.length === 0 ? <li className="esteira-muted">Nenhuma turma encontrada</li>
                  : shownTurmas.map((t) => (
                    <li key={t.id}>
                      <button type="button" role="option" aria-selected={t.id === draft.turmaId}
                        onClick={() => { setDraft({ turmaId: t.id, planos: [] }); setSearch(""); setMenuOpen(false); }}>{turmaLabel(t)}</button>
                    </li>
                  ))}
              </ul>
            )}
          </div>
        </div>
        <label className="esteira-toggle">
          <input type="checkbox" checked={draft.facialAtivo} onChange={(e) => setDraft({ facialAtivo: e.target.checked })} />
          <span><strong>Reconhecimento facial</strong><small>Leitura da facial de todas as fotos.</small></span>
        </label>
        <label className="esteira-toggle">
          <input type="checkbox" checked={draft.isPublica} onChange={(e) => setDraft({ isPublica: e.target.checked })} />
          <span><strong>Galeria pública</strong><small>Disponível para qualquer formando da turma.</small></span>
        </label>
        {draft.turmaId != null && (
          <label className="esteira-toggle">
            <input type="checkbox" checked={draft.restricaoAtiva} onChange={(e) => setDraft({ restricaoAtiva: e.target.checked })} />
            <span><strong>Restringir por plano</strong><small>Apenas formandos com um plano selecionado verão esta galeria.</small></span>
          </label>
        )}
        {draft.turmaId != null && draft.restricaoAtiva && (
          <div className="esteira-field">
            <span>Planos com acesso</span>
            {planos === null ? <p className="esteira-muted">Carregando planos…</p>
              : planosError ? <p className="esteira-error">{planosError}</p>
              : planos.length === 0 ? <p className="esteira-muted">Nenhum plano cadastrado para esta turma.</p>
              : planos.map((p) => (
                <label key={p.id} className="esteira-check">
                  <input type="checkbox" checked={(draft.planos as number[]).includes(p.id)}
                    onChange={(e) => setDraft({ planos: e.target.checked ? [...(draft.planos as number[]), p.id] : (draft.planos as number[]).filter((x) => x !== p.id) })} />
                  {p.nome}
                </label>
              ))}
          </div>
        )}
      </fieldset>
      {phase.kind === "busy" && <p className="esteira-muted">{phase.text}</p>}
      {phase.kind === "erro" && <p className="esteira-error">{phase.text}</p>}
    </div>
  );
}
