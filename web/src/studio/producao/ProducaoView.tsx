// Section "producao": the production board (kanban of columns and selection cards, with HTML5 drag
// and drop, bulk moves, reorganising and column editing), its list view and the deadline legend.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent } from "react";
import { useAppEvent } from "../../shell/events";
import { useServices } from "../../shell/services";
import { ConfirmModal, Icon, useToast } from "../../ui";
import type { Id, KanbanCard, KanbanColuna, NivelPrazo, Selecao } from "../types";
import { useStudioApi } from "../shared/hooks";
import {
  deliveryColumnOf,
  groupCards,
  planBulkMove,
  planMove,
  reorganize,
  sameId,
  swapColumn,
  withExclusiveFlag,
  SORT_KEYS,
  type SortKey,
} from "./board";
import { BoardColumn, DEFAULT_COLUMN_COLOR, type BoardActions } from "./BoardColumn";
import { levelsOrDefault } from "./deadline";
import { ListView } from "./ListView";
import { PrazosPanel } from "./PrazosPanel";
import { ProducaoDetalheModal } from "./ProducaoDetalheModal";
import "./producao.css";

const messageOf = (error: unknown, fallback: string) => (error as Error | null)?.message || fallback;
const statusOf = (error: unknown) => (error as { status?: number } | null)?.status;

type Detail = { card: KanbanCard; tab: "detalhes" | "entrega" };

type ColumnAnswer = Promise<{ selecoes: Selecao[] }>;

// The columns of the board last shown with this API client. Their summaries are asked for together
// with the board itself, instead of after it, and taken for the columns the board still has; a
// column gone since is simply not used. Summaries do not depend on where a card stands.
const lastColumns = new WeakMap<object, string[]>();

export default function ProducaoView() {
  const studio = useStudioApi();
  const { windows, api } = useServices();
  const { notify } = useToast();

  const [colunas, setColunas] = useState<KanbanColuna[]>([]);
  const [cards, setCards] = useState<KanbanCard[]>([]);
  const [summaries, setSummaries] = useState<ReadonlyMap<string, Selecao>>(new Map());
  const [levels, setLevels] = useState<NivelPrazo[]>([]);
  const [loading, setLoading] = useState(true);
  const [summariesLoading, setSummariesLoading] = useState(false);
  const [view, setView] = useState<"kanban" | "lista">("kanban");
  const [marked, setMarked] = useState<ReadonlySet<string>>(new Set());
  const [overColumn, setOverColumn] = useState<string | null>(null);
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [bulkTarget, setBulkTarget] = useState("");
  const [reorgOpen, setReorgOpen] = useState(false);
  const [prazosOpen, setPrazosOpen] = useState(false);
  const [adding, setAdding] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<KanbanColuna | null>(null);
  const [detail, setDetail] = useState<Detail | null>(null);

  const loadController = useRef<AbortController | null>(null);
  const dragged = useRef<string | null>(null);

  const load = useCallback(async () => {
    loadController.current?.abort();
    const controller = new AbortController();
    loadController.current = controller;
    const signal = controller.signal;
    const early = new Map<string, ColumnAnswer>();
    for (const id of lastColumns.get(api) ?? []) {
      const answer = studio.listColunaCards(id, { signal });
      answer.catch(() => {});
      early.set(id, answer);
    }
    let board: { colunas: KanbanColuna[]; selecoes: KanbanCard[] };
    let configured: NivelPrazo[] | null = null;
    try {
      const [dados, delivery] = await Promise.all([
        studio.getKanbanDados({ signal }),
        studio.getDeliveryConfig({ signal }).catch(() => null),
      ]);
      board = { colunas: dados?.colunas ?? [], selecoes: dados?.selecoes ?? [] };
      if (Array.isArray(delivery?.config) && delivery.config.length > 0) configured = delivery.config;
    } catch {
      if (signal.aborted) return;
      setLoading(false);
      notify("Erro ao carregar a produção", "error");
      return;
    }
    if (signal.aborted) return;
    lastColumns.set(api, board.colunas.map((c) => String(c.id)));
    setColunas(board.colunas);
    setCards(board.selecoes);
    if (configured) setLevels(configured);
    setLoading(false);

    // The selections' summaries, column by column (those asked for early included); a 404 means
    // the server has no per-column route, and then one request brings them all.
    setSummariesLoading(true);
    const answers = await Promise.allSettled(board.colunas.map((c) => early.get(String(c.id)) ?? studio.listColunaCards(c.id, { signal })));
    if (signal.aborted) return;
    let found: Selecao[] = [];
    if (answers.some((a) => a.status === "rejected" && statusOf(a.reason) === 404)) {
      found = await studio.listSelecoes({}, { signal }).catch(() => []);
    } else {
      for (const a of answers) if (a.status === "fulfilled") found.push(...(a.value?.selecoes ?? []));
    }
    if (signal.aborted) return;
    const onBoard = new Set(board.selecoes.map((c) => String(c.selecao_id)));
    const merged = new Map<string, Selecao>();
    for (const s of Array.isArray(found) ? found : []) if (onBoard.has(String(s.id))) merged.set(String(s.id), s);
    setSummaries(merged);
    setSummariesLoading(false);
  }, [studio, api, notify]);

  useEffect(() => {
    void load();
    return () => loadController.current?.abort();
  }, [load]);

  useAppEvent("uploader:producao-changed", () => void load());
  useAppEvent("uploader:delivery-changed", (payload) => {
    if (Array.isArray(payload?.config) && payload.config.length > 0) setLevels(payload.config as NivelPrazo[]);
  });

  const groups = useMemo(() => groupCards(colunas, cards), [colunas, cards]);
  const delivery = useMemo(() => deliveryColumnOf(colunas), [colunas]);
  const shownLevels = useMemo(() => levelsOrDefault(levels), [levels]);

  const run = useCallback(async (work: () => Promise<unknown>, failure: string, reload = true) => {
    try {
      await work();
      return true;
    } catch (error) {
      notify(messageOf(error, failure), "error");
      if (reload) void load();
      return false;
    }
  }, [notify, load]);

  const moveMarked = useCallback(async (colunaId: Id) => {
    const plan = planBulkMove(cards, marked, colunaId, new Date().toISOString());
    if (plan.ids.length === 0) return;
    setCards(plan.cards);
    setMarked(new Set());
    setBulkTarget("");
    const ok = await run(() => studio.moverMultiplas(plan.ids, colunaId), "Erro ao mover as seleções");
    if (ok) {
      notify(`${plan.ids.length} seleção(ões) movida(s)`, "success");
      void load();
    }
  }, [cards, marked, run, studio, notify, load]);

  const openDetail = useCallback(async (card: KanbanCard, tab: "detalhes" | "entrega") => {
    const nome = summaries.get(String(card.selecao_id))?.formando_nome ?? null;
    const opened = await windows.openProducaoDetalheWindow({ selecaoId: Number(card.selecao_id), nome, tab });
    if (!opened) setDetail({ card, tab });
  }, [summaries, windows]);

  // The handlers change with the board's state; the columns get one stable object that calls the
  // latest of them, so a state change re-renders only what it touches.
  const handlers = {
    dragStart(id: Id, event: DragEvent) {
      dragged.current = String(id);
      event.dataTransfer.setData("text/plain", String(id));
      event.dataTransfer.effectAllowed = "move";
    },
    dragEnd() {
      dragged.current = null;
      setOverColumn(null);
    },
    dragOverColumn(colunaId: Id, event: DragEvent) {
      event.preventDefault();
      event.dataTransfer.dropEffect = "move";
      const key = String(colunaId);
      setOverColumn((current) => (current === key ? current : key));
    },
    drop(colunaId: Id, beforeId: Id | null, event: DragEvent) {
      event.preventDefault();
      const id = event.dataTransfer.getData("text/plain") || dragged.current;
      dragged.current = null;
      setOverColumn(null);
      if (!id || !cards.some((c) => String(c.selecao_id) === id)) return;
      if (marked.has(id) && marked.size > 1) {
        void moveMarked(colunaId);
        return;
      }
      const plan = planMove(cards, id, { colunaId, beforeId }, new Date().toISOString());
      if (!plan) return;
      setCards(plan.cards);
      void run(async () => {
        if (plan.move) await studio.moverSelecao(plan.move.selecao_id, plan.move.coluna_destino_id, plan.move.ordem);
        await studio.reordenarCards(plan.ordens);
      }, "Erro ao mover a seleção");
    },
    toggleMark(id: Id) {
      setMarked((set) => {
        const next = new Set(set);
        if (!next.delete(String(id))) next.add(String(id));
        return next;
      });
    },
    toggleColumnMarks(colunaId: Id) {
      const ids = (groups.get(String(colunaId)) ?? []).map((c) => String(c.selecao_id));
      setMarked((set) => {
        const next = new Set(set);
        const all = ids.every((id) => set.has(id));
        for (const id of ids) if (all) next.delete(id); else next.add(id);
        return next;
      });
    },
    openDetail(card: KanbanCard, tab: "detalhes" | "entrega") {
      void openDetail(card, tab);
    },
    openMenu(colunaId: Id | null) {
      setMenuFor(colunaId === null ? null : String(colunaId));
    },
    startRename(colunaId: Id | null) {
      setEditing(colunaId === null ? null : String(colunaId));
    },
    rename(coluna: KanbanColuna, nome: string) {
      setEditing(null);
      const trimmed = nome.trim();
      if (!trimmed || trimmed === coluna.nome) return;
      void run(() => studio.updateColuna(coluna.id, { nome: trimmed }), "Erro ao renomear coluna", false).then((ok) => {
        if (ok) setColunas((list) => list.map((c) => (sameId(c.id, coluna.id) ? { ...c, nome: trimmed } : c)));
      });
    },
    setColor(coluna: KanbanColuna, cor: string) {
      // The colour shows at once and stays even when the request fails.
      setColunas((list) => list.map((c) => (sameId(c.id, coluna.id) ? { ...c, cor } : c)));
      void run(() => studio.updateColuna(coluna.id, { cor }), "Erro ao alterar a cor", false);
    },
    setFlag(coluna: KanbanColuna, flag: "recebe_selecao" | "finaliza_selecao") {
      void run(() => studio.updateColuna(coluna.id, { [flag]: true }), "Erro ao atualizar a coluna", false).then((ok) => {
        if (ok) setColunas((list) => withExclusiveFlag(list, coluna.id, flag));
      });
    },
    shift(coluna: KanbanColuna, dir: -1 | 1) {
      const next = swapColumn(colunas, coluna.id, dir);
      if (!next) return;
      setColunas(next);
      void run(() => studio.reorderColunas(next.map((c) => c.id)), "Erro ao reordenar colunas");
    },
    askDelete(coluna: KanbanColuna) {
      setDeleting(coluna);
    },
  };
  const latest = useRef(handlers);
  // Before the browser can deliver another event: a passive effect may run a frame late, and a
  // drop in between would meet the handlers of an earlier board.
  useLayoutEffect(() => {
    latest.current = handlers;
  });
  const actions = useMemo<BoardActions>(() => {
    const call = <K extends keyof BoardActions>(key: K) =>
      ((...args: Parameters<BoardActions[K]>) => (latest.current[key] as (...a: unknown[]) => void)(...args)) as BoardActions[K];
    return {
      dragStart: call("dragStart"), dragEnd: call("dragEnd"), dragOverColumn: call("dragOverColumn"), drop: call("drop"),
      toggleMark: call("toggleMark"), toggleColumnMarks: call("toggleColumnMarks"), openDetail: call("openDetail"),
      openMenu: call("openMenu"), startRename: call("startRename"), rename: call("rename"), setColor: call("setColor"),
      setFlag: call("setFlag"), shift: call("shift"), askDelete: call("askDelete"),
    };
  }, []);

  const reorganizeBy = async (key: SortKey) => {
    setReorgOpen(false);
    const plan = reorganize(colunas, cards, key, summaries);
    setCards(plan.cards);
    const ok = await run(() => studio.reordenarCards(plan.ordens), "Erro ao reorganizar");
    if (ok) notify("Cards reorganizados", "success");
  };

  const createColumn = async () => {
    const nome = (adding ?? "").trim();
    if (!nome) return;
    setAdding(null);
    if (await run(() => studio.createColuna(nome, DEFAULT_COLUMN_COLOR), "Erro ao criar coluna", false)) void load();
  };

  const openPrazos = async () => {
    setReorgOpen(false);
    if (!(await windows.openPrazosWindow())) setPrazosOpen((open) => !open);
  };

  const closeMenus = () => {
    setMenuFor(null);
    setReorgOpen(false);
  };

  const empty = !loading && view === "kanban" && cards.length === 0;

  return (
    <div className="producao" onClick={closeMenus}>
      <header className="producao__head">
        <h1 className="producao__title">Produção de Seleções</h1>
        <div className="producao__legend">
          {shownLevels.map((l) => (
            <span key={`${l.nivel}-${l.label}`} className="producao__legend-item">
              <span className="kb-dot" style={{ background: l.cor }} />
              {l.label}
              {l.max_dias !== null && l.max_dias !== undefined && <span className="muted">{` ≤${l.max_dias}d`}</span>}
            </span>
          ))}
        </div>
        <div className="producao__tools">
          {summariesLoading && <span className="producao__hint muted" title="Carregando dados das seleções"> Carregando…</span>}
          <div className="producao__pop-wrap">
            <button type="button" className="btn btn--ghost btn--sm" onClick={(e) => { e.stopPropagation(); void openPrazos(); }}>
              <Icon name="Activity" size={15} /> Prazos
            </button>
            {prazosOpen && (
              <PrazosPanel config={levels} display="overlay" onClose={() => setPrazosOpen(false)}
                onSaved={(saved) => {
                  setLevels(saved);
                  setPrazosOpen(false);
                  notify("Sinalização de prazos salva", "success");
                }} />
            )}
          </div>
          <div className="producao__pop-wrap">
            <button type="button" className="btn btn--ghost btn--sm" aria-haspopup="menu"
              onClick={(e) => { e.stopPropagation(); setPrazosOpen(false); setMenuFor(null); setReorgOpen((o) => !o); }}>
              Reorganizar ▾
            </button>
            {reorgOpen && (
              <div className="kb-menu kb-menu--right" role="menu">
                {SORT_KEYS.map(({ key, label }) => (
                  <button key={key} type="button" role="menuitem" className="kb-menu__item" onClick={() => void reorganizeBy(key)}>{label}</button>
                ))}
              </div>
            )}
          </div>
          <div className="producao__switch" role="group">
            <button type="button" className={view === "kanban" ? "btn btn--sm btn--primary" : "btn btn--sm btn--ghost"} onClick={() => setView("kanban")}>Kanban</button>
            <button type="button" className={view === "lista" ? "btn btn--sm btn--primary" : "btn btn--sm btn--ghost"} onClick={() => setView("lista")}>Lista</button>
          </div>
          <button type="button" className="icon-btn" title="Atualizar" aria-label="Atualizar" onClick={() => void load()}>
            <Icon name="Refresh-1" size={18} />
          </button>
        </div>
      </header>

      {marked.size > 0 && (
        <div className="producao__bulk" onClick={(e) => e.stopPropagation()}>
          <strong>{marked.size} selecionado(s)</strong>
          <select className="input" aria-label="Mover para…" value={bulkTarget} onChange={(e) => setBulkTarget(e.target.value)}>
            <option value="">Mover para…</option>
            {colunas.map((c) => <option key={String(c.id)} value={String(c.id)}>{c.nome}</option>)}
          </select>
          <button type="button" className="btn btn--primary btn--sm" disabled={!bulkTarget}
            onClick={() => {
              const target = colunas.find((c) => String(c.id) === bulkTarget);
              if (target) void moveMarked(target.id);
            }}>
            Mover selecionados
          </button>
          <button type="button" className="btn btn--ghost btn--sm" onClick={() => setMarked(new Set())}>Limpar</button>
        </div>
      )}

      {loading ? (
        <div className="kb-board" aria-busy="true">
          {[0, 1, 2, 3].map((i) => <div key={i} className="kb-col kb-col--skeleton" />)}
        </div>
      ) : empty ? (
        <div className="producao__empty">
          <Icon name="Cards" size={40} />
          <strong>Nenhuma seleção em produção</strong>
          <span className="muted">Envie uma seleção para a produção a partir da aba Seleções para acompanhá-la aqui.</span>
        </div>
      ) : view === "lista" ? (
        <ListView colunas={colunas} cards={cards} summaries={summaries} levels={levels} onOpen={(card) => void openDetail(card, "detalhes")} />
      ) : (
        <div className="kb-board">
          {colunas.map((coluna, i) => (
            <BoardColumn
              key={String(coluna.id)}
              coluna={coluna}
              cards={groups.get(String(coluna.id)) ?? []}
              summaries={summaries}
              levels={levels}
              marked={marked}
              isOver={overColumn === String(coluna.id)}
              isDelivery={delivery !== null && sameId(delivery.id, coluna.id)}
              summariesLoading={summariesLoading}
              menuOpen={menuFor === String(coluna.id)}
              editing={editing === String(coluna.id)}
              first={i === 0}
              last={i === colunas.length - 1}
              actions={actions}
            />
          ))}
          <div className="kb-add" onClick={(e) => e.stopPropagation()}>
            {adding === null ? (
              <button type="button" className="btn btn--ghost kb-add__btn" onClick={() => setAdding("")}>
                <Icon name="Plus 4 " size={15} /> Adicionar coluna
              </button>
            ) : (
              <div className="kb-add__form">
                <input className="input" autoFocus placeholder="Nome da etapa" value={adding}
                  onChange={(e) => setAdding(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") void createColumn();
                    if (e.key === "Escape") setAdding(null);
                  }} />
                <button type="button" className="btn btn--primary btn--sm" onClick={() => void createColumn()}>Criar</button>
              </div>
            )}
          </div>
        </div>
      )}

      {deleting && (
        <ConfirmModal
          title="Excluir coluna"
          message={`Excluir a coluna ${deleting.nome}? Os cards dela serão movidos para a primeira coluna.`}
          confirmLabel="Excluir"
          danger
          onClose={() => setDeleting(null)}
          onConfirm={async () => {
            const coluna = deleting;
            setDeleting(null);
            if (await run(() => studio.deleteColuna(coluna.id), "Erro ao excluir coluna", false)) void load();
          }}
        />
      )}

      {detail && (
        <ProducaoDetalheModal
          selecaoId={detail.card.selecao_id}
          selecao={summaries.get(String(detail.card.selecao_id))}
          coluna={colunas.find((c) => sameId(c.id, detail.card.coluna_id))}
          initialTab={detail.tab}
          delivery={levels}
          entradaProducao={detail.card.entrada_producao ?? null}
          display="overlay"
          onClose={() => setDetail(null)}
          onChanged={() => void load()}
          onRemovido={() => {
            setDetail(null);
            void load();
          }}
        />
      )}
    </div>
  );
}
