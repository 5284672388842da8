// One column of the production board and its cards. Both are memoised and take stable callbacks:
// while a card is dragged only the columns whose highlight changes render again, which keeps a
// board of hundreds of cards responsive under the stream of dragover events. A long column mounts
// only the cards near its visible part, so the board opens as fast with hundreds of cards as with
// a few.

import { memo, useCallback, useEffect, useRef, useState, type DragEvent, type ReactNode } from "react";
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { formatReais, formatShortDate } from "../../lib/format";
import type { Id, KanbanCard, KanbanColuna, NivelPrazo, Selecao } from "../types";
import { isSet, selectedPercent } from "./board";
import { deadlineLevelOf, pillBackground } from "./deadline";
import { selecaoStatusClass, selecaoStatusLabel } from "../shared/status";
import { Avatar, StatusBadge } from "../shared/ui";

export const DEFAULT_COLUMN_COLOR = "#64748b";

export type BoardActions = {
  dragStart(id: Id, event: DragEvent): void;
  dragEnd(): void;
  dragOverColumn(colunaId: Id, event: DragEvent): void;
  drop(colunaId: Id, beforeId: Id | null, event: DragEvent): void;
  toggleMark(id: Id): void;
  toggleColumnMarks(colunaId: Id): void;
  openDetail(card: KanbanCard, tab: "detalhes" | "entrega"): void;
  openMenu(colunaId: Id | null): void;
  startRename(colunaId: Id | null): void;
  rename(coluna: KanbanColuna, nome: string): void;
  setColor(coluna: KanbanColuna, cor: string): void;
  setFlag(coluna: KanbanColuna, flag: "recebe_selecao" | "finaliza_selecao"): void;
  shift(coluna: KanbanColuna, dir: -1 | 1): void;
  askDelete(coluna: KanbanColuna): void;
};

type ColumnProps = {
  coluna: KanbanColuna;
  cards: KanbanCard[];
  summaries: ReadonlyMap<string, Selecao>;
  levels: readonly NivelPrazo[];
  marked: ReadonlySet<string>;
  isOver: boolean;
  isDelivery: boolean;
  summariesLoading: boolean;
  menuOpen: boolean;
  editing: boolean;
  first: boolean;
  last: boolean;
  actions: BoardActions;
};

function ColumnTitle({ coluna, editing, actions }: Pick<ColumnProps, "coluna" | "editing" | "actions">) {
  const [draft, setDraft] = useState(coluna.nome);
  const done = useRef(false);
  useEffect(() => {
    if (editing) {
      setDraft(coluna.nome);
      done.current = false;
    }
  }, [editing, coluna.nome]);
  if (!editing) {
    return (
      <span className="kb-col__title" title="Clique duas vezes para renomear" onDoubleClick={() => actions.startRename(coluna.id)}>
        {coluna.nome}
      </span>
    );
  }
  // Enter and leaving the field commit once; Escape cancels.
  const commit = () => {
    if (done.current) return;
    done.current = true;
    actions.rename(coluna, draft);
  };
  return (
    <input
      className="input kb-col__rename"
      autoFocus
      aria-label="Nome da etapa"
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") commit();
        if (e.key === "Escape") {
          done.current = true;
          actions.startRename(null);
        }
      }}
    />
  );
}

function ColumnMenu({ coluna, first, last, actions }: Pick<ColumnProps, "coluna" | "first" | "last" | "actions">) {
  const cor = coluna.cor || DEFAULT_COLUMN_COLOR;
  const item = (label: string, onClick: () => void, disabled = false, danger = false) => (
    <button type="button" className={danger ? "kb-menu__item kb-menu__item--danger" : "kb-menu__item"} disabled={disabled}
      onClick={() => {
        actions.openMenu(null);
        onClick();
      }}>
      {label}
    </button>
  );
  return (
    <div className="kb-menu" role="menu" onClick={(e) => e.stopPropagation()}>
      {item("Renomear", () => actions.startRename(coluna.id))}
      <label className="kb-menu__item kb-menu__color">
        Cor da coluna
        <input type="color" value={cor} onChange={(e) => actions.setColor(coluna, e.target.value)} />
      </label>
      {item("Definir como entrada", () => actions.setFlag(coluna, "recebe_selecao"), isSet(coluna.recebe_selecao))}
      {item("Definir como finalização", () => actions.setFlag(coluna, "finaliza_selecao"), isSet(coluna.finaliza_selecao))}
      {item("Mover para a esquerda", () => actions.shift(coluna, -1), first)}
      {item("Mover para a direita", () => actions.shift(coluna, 1), last)}
      {item("Excluir coluna", () => actions.askDelete(coluna), false, true)}
    </div>
  );
}

export const BoardColumn = memo(function BoardColumn(props: ColumnProps) {
  const { coluna, cards, summaries, levels, marked, isOver, isDelivery, summariesLoading, menuOpen, editing, actions } = props;
  const cor = coluna.cor || DEFAULT_COLUMN_COLOR;
  const markedHere = cards.filter((c) => marked.has(String(c.selecao_id))).length;
  const all = cards.length > 0 && markedHere === cards.length;
  // The scrolling body as state: the windowed list mounts before its parent's ref is set, and
  // needs a render once the element is there.
  const [body, setBody] = useState<HTMLDivElement | null>(null);
  const card = (c: KanbanCard, index?: number, measure?: (el: HTMLElement | null) => void) => (
    <BoardCard
      key={String(c.selecao_id)}
      card={c}
      selecao={summaries.get(String(c.selecao_id))}
      levels={levels}
      marked={marked.has(String(c.selecao_id))}
      isDelivery={isDelivery}
      loading={summariesLoading}
      colunaId={coluna.id}
      actions={actions}
      index={index}
      measure={measure}
    />
  );
  return (
    <section
      className={isOver ? "kb-col kb-col--over" : "kb-col"}
      data-coluna-id={coluna.id}
      style={{ borderTopColor: cor }}
      onDragOver={(e) => actions.dragOverColumn(coluna.id, e)}
      onDrop={(e) => actions.drop(coluna.id, null, e)}
    >
      <header className="kb-col__head">
        {cards.length > 0 && (
          <input
            type="checkbox"
            className="kb-check"
            checked={all}
            ref={(el) => {
              if (el) el.indeterminate = markedHere > 0 && !all;
            }}
            title={all ? "Desmarcar todos desta etapa" : "Selecionar todos desta etapa"}
            aria-label={all ? "Desmarcar todos desta etapa" : "Selecionar todos desta etapa"}
            onChange={() => actions.toggleColumnMarks(coluna.id)}
          />
        )}
        <span className="kb-dot" style={{ background: cor }} />
        <ColumnTitle coluna={coluna} editing={editing} actions={actions} />
        {isSet(coluna.recebe_selecao) && <span className="kb-col__flag" title="Coluna de entrada">⏎</span>}
        {isSet(coluna.finaliza_selecao) && <span className="kb-col__flag" title="Coluna de finalização">✓</span>}
        <span className="kb-col__count">{cards.length}</span>
        <div className="kb-col__menu-wrap">
          <button type="button" className="icon-btn kb-col__menu-btn" aria-label="Opções da coluna"
            onClick={(e) => {
              e.stopPropagation();
              actions.openMenu(menuOpen ? null : coluna.id);
            }}>
            ⋮
          </button>
          {menuOpen && <ColumnMenu coluna={coluna} first={props.first} last={props.last} actions={actions} />}
        </div>
      </header>
      <div className="kb-col__body" ref={setBody}>
        {cards.length === 0 && <div className="kb-col__empty">Solte um card aqui</div>}
        {cards.length > WINDOWED_FROM ? (
          <WindowedCards cards={cards} scroller={body} render={card} />
        ) : (
          cards.map((c) => card(c))
        )}
      </div>
    </section>
  );
});

// Columns longer than this mount only the cards in and near their view.
export const WINDOWED_FROM = 40;
// A card with its summary is about this tall; the real heights are measured as cards mount.
const ESTIMATED_CARD_HEIGHT = 230;
const CARD_GAP = 8; // .kb-col__body's gap

type WindowedProps = {
  cards: KanbanCard[];
  scroller: HTMLDivElement | null;
  render: (card: KanbanCard, index?: number, measure?: (el: HTMLElement | null) => void) => ReactNode;
};

function WindowedCards({ cards, scroller, render }: WindowedProps) {
  // The card being dragged stays mounted when it scrolls out of view: an element that leaves the
  // document in mid-drag never gets its dragend.
  const [dragging, setDragging] = useState<number | null>(null);
  const rangeExtractor = useCallback((range: Range) => {
    const indexes = defaultRangeExtractor(range);
    if (dragging === null || dragging >= range.count || indexes.includes(dragging)) return indexes;
    return [...indexes, dragging].sort((a, b) => a - b);
  }, [dragging]);
  const virtualizer = useVirtualizer({
    count: cards.length,
    getScrollElement: () => scroller,
    estimateSize: () => ESTIMATED_CARD_HEIGHT,
    gap: CARD_GAP,
    overscan: 4,
    getItemKey: (i) => String(cards[i]?.selecao_id ?? i),
    rangeExtractor,
    // The body is not there on the first render (it comes as state): taking the window's height
    // for it until it is measured mounts the first screenful at once, as a short column does,
    // instead of a render later.
    initialRect: { width: 0, height: typeof window === "undefined" ? 0 : window.innerHeight },
  });
  const items = virtualizer.getVirtualItems();
  const indexOf = (target: EventTarget) => {
    const el = (target as HTMLElement).closest?.("[data-index]");
    return el ? Number(el.getAttribute("data-index")) : null;
  };
  return (
    <div className="kb-col__window" style={{ height: virtualizer.getTotalSize() }}
      onDragStart={(e) => setDragging(indexOf(e.target))} onDragEnd={() => setDragging(null)}>
      {items.map((item) => {
        const c = cards[item.index];
        return c === undefined ? null : (
          <div key={item.key} className="kb-col__slot" style={{ transform: `translateY(${item.start}px)` }}>
            {render(c, item.index, virtualizer.measureElement)}
          </div>
        );
      })}
    </div>
  );
}

type CardProps = {
  card: KanbanCard;
  selecao: Selecao | undefined;
  levels: readonly NivelPrazo[];
  marked: boolean;
  isDelivery: boolean;
  loading: boolean;
  colunaId: Id;
  actions: BoardActions;
  // In a windowed column: the card's place in it and the callback that measures its height.
  index?: number | undefined;
  measure?: ((el: HTMLElement | null) => void) | undefined;
};

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="kb-card__field">
      <span className="kb-card__label">{label}</span>
      <span className="kb-card__value">{children}</span>
    </div>
  );
}

export const BoardCard = memo(function BoardCard({ card, selecao, levels, marked, isDelivery, loading, colunaId, actions, index, measure }: CardProps) {
  const level = deadlineLevelOf(card.entrada_producao, card.moved_at, levels);
  const name = selecao?.formando_nome || `Seleção #${card.selecao_id}`;
  const percent = selectedPercent(selecao);
  const valor = selecao?.valor_total;
  return (
    <article
      className={marked ? "kb-card kb-card--marked" : "kb-card"}
      data-selecao-id={card.selecao_id}
      data-index={index}
      ref={measure}
      draggable
      style={level ? { borderLeftColor: level.cor } : undefined}
      onDragStart={(e) => actions.dragStart(card.selecao_id, e)}
      onDragEnd={() => actions.dragEnd()}
      onDragOver={(e) => actions.dragOverColumn(colunaId, e)}
      onDrop={(e) => {
        e.stopPropagation();
        actions.drop(colunaId, card.selecao_id, e);
      }}
    >
      <div className="kb-card__top">
        <input type="checkbox" className="kb-check" checked={marked} aria-label={`Marcar ${name}`}
          onChange={() => actions.toggleMark(card.selecao_id)} />
        <Avatar src={selecao?.formando_avatar ?? null} name={name} size={32} />
        <div className="kb-card__who">
          <div className="kb-card__name" title={name}>{name}</div>
          {selecao?.servico_nome && <div className="kb-card__service">{selecao.servico_nome}</div>}
        </div>
        {level && (
          <span className="kb-pill" title={level.label} style={{ background: pillBackground(level.cor), color: level.cor }}>
            {level.dias}d
          </span>
        )}
      </div>
      {!selecao && loading ? (
        <div className="kb-card__skeleton" aria-hidden="true">
          <span />
          <span />
          <span />
        </div>
      ) : (
        selecao && (
          <>
            <div className="kb-card__photos">
              <span className="kb-card__label">Fotos</span>
              <span>{`${selecao.fotos_selecionadas ?? 0}/${selecao.total_fotos ?? 0}`}</span>
              <span className="kb-bar"><span className="kb-bar__fill" style={{ width: `${percent}%` }} /></span>
            </div>
            <div className="kb-card__fields">
              {selecao.fotografo_nome && <Field label="Fotógrafo">{selecao.fotografo_nome}</Field>}
              <Field label="Ensaio">{formatShortDate(selecao.created_at) || "—"}</Field>
              <Field label="Envio">{formatShortDate(selecao.data_envio) || "—"}</Field>
              <Field label="Seleção">{formatShortDate(selecao.data_conclusao) || "—"}</Field>
              {selecao.nome_convite && <Field label="Convite">{selecao.nome_convite}</Field>}
              {typeof valor === "number" && Number.isFinite(valor) && <Field label="Valor">{formatReais(valor)}</Field>}
            </div>
          </>
        )
      )}
      <div className="kb-card__foot">
        {selecao && <StatusBadge cls={selecaoStatusClass(selecao.status)}>{selecaoStatusLabel(selecao.status)}</StatusBadge>}
        <span className="kb-card__actions">
          <button type="button" className="btn btn--ghost btn--sm" onClick={() => actions.openDetail(card, "detalhes")}>Detalhes</button>
          {isDelivery && (
            <button type="button" className="btn btn--primary btn--sm" onClick={() => actions.openDetail(card, "entrega")}>Enviar p/ Entrega</button>
          )}
        </span>
      </div>
    </article>
  );
});
