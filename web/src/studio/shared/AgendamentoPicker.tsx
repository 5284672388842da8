// The appointment chooser of the new-selection and new-delivery forms: period chips with their
// counts, a specific date, a search, and the list of the period's appointments. Each period and
// date pair is fetched once per opening of the form (the chooser's lifetime) and kept.

import { useEffect, useMemo, useRef, useState } from "react";
import { useLoad, useOnFailure } from "../../lib/useLoad";
import { ApiError } from "../../shell";
import { CheckGlyph, CloseIcon, Spinner, useToast } from "../../ui";
import type { Agendamento, ContagemPeriodos, Id } from "../types";
import { useStudioApi } from "./hooks";
import { dayMonth, PERIODOS, periodoRange, plural, type Periodo } from "./periodo";
import { StepHead } from "./ui";

export type AgendamentoPickerProps = {
  selectedId: Id | null | undefined;
  onSelect: (agendamento: Agendamento) => void;
  disabled?: boolean;
  isTaken?: (agendamento: Agendamento) => boolean;
  takenBadge?: string;
  takenLegend?: string;
  /** Called with each list shown, so a form can drop a chosen appointment that left it. */
  onList?: (list: readonly Agendamento[]) => void;
  /** Fixes "today" (tests); the clock otherwise. */
  now?: () => Date;
};

const NO_COUNTS: Partial<ContagemPeriodos> = {};

const errorText = (error: unknown, fallback: string) => (error instanceof ApiError || error instanceof Error) && error.message ? error.message : fallback;

/** The sort key of the list: "{data_agendamento} {hora_inicio}". */
const sortKey = (a: Agendamento) => `${a.data_agendamento} ${a.hora_inicio ?? ""}`;

/** The chooser without its step header (the new-selection form brings its own). */
export function AgendamentoChooser({
  selectedId,
  onSelect,
  disabled = false,
  isTaken = () => false,
  takenBadge = "Indisponível",
  takenLegend,
  onList,
  now = () => new Date(),
}: AgendamentoPickerProps) {
  const studio = useStudioApi();
  const toast = useToast();
  const [periodo, setPeriodo] = useState<Periodo>("hoje");
  const [date, setDate] = useState("");
  const [search, setSearch] = useState("");
  const counts = useLoad((signal) => studio.countAgendamentosPorPeriodo({ signal }).then((c) => c ?? {}), [studio]).data ?? NO_COUNTS;
  // Lists kept by "period|date" for this opening; a kept pair asks nothing. A failed load is not kept.
  const cache = useRef(new Map<string, Agendamento[]>());
  const key = `${date ? "" : periodo}|${date}`;
  // Each answer carries its pair, so the list of an earlier pair never shows as the current one; a
  // failure shows an empty list.
  const { data: shown } = useLoad(
    (signal) => {
      const kept = cache.current.get(key);
      if (kept) return Promise.resolve({ key, list: kept, failure: null as unknown });
      const range = periodoRange(periodo, date, now());
      return studio.listAgendamentos(range?.data_inicio ?? "", range?.data_fim ?? "", { signal }).then(
        (list) => {
          const safe = Array.isArray(list) ? list : [];
          if (!signal.aborted) cache.current.set(key, safe);
          return { key, list: safe, failure: null as unknown };
        },
        (failure: unknown) => ({ key, list: [] as Agendamento[], failure }),
      );
    },
    // periodo and date are folded into key.
    [studio, key],
  );
  useOnFailure(shown?.failure ?? null, (error) => toast.notify(errorText(error, "Erro ao carregar agendamentos"), "error"));

  const loading = shown?.key !== key;
  const list = useMemo(() => {
    if (loading || !shown) return [];
    const wanted = search.trim().toLowerCase();
    return [...shown.list]
      .sort((a, b) => (sortKey(a) < sortKey(b) ? -1 : sortKey(a) > sortKey(b) ? 1 : 0))
      .filter((a) => !wanted || `${a.formando_nome ?? ""} ${a.servico_nome ?? ""}`.toLowerCase().includes(wanted));
  }, [loading, shown, search]);

  const onListRef = useRef(onList);
  onListRef.current = onList;
  useEffect(() => {
    if (!loading && shown) onListRef.current?.(shown.list);
  }, [loading, shown]);

  const available = list.filter((a) => !isTaken(a)).length;

  return (
    <div className="st-picker">
      <div className="st-picker__filters">
        <div className="st-chips">
          {PERIODOS.map((p) => (
            <button
              key={p.key}
              type="button"
              className={!date && periodo === p.key ? "st-chip st-chip--active" : "st-chip"}
              aria-pressed={!date && periodo === p.key}
              disabled={disabled}
              onClick={() => {
                setPeriodo(p.key);
                setDate("");
              }}
            >
              {p.label} <span className="st-chip__count">{counts[p.key] ?? 0}</span>
            </button>
          ))}
        </div>
        <label className="st-picker__date">
          <span>Data específica</span>
          <input type="date" className="input" value={date} disabled={disabled} onChange={(e) => setDate(e.target.value)} />
          {date && (
            <button type="button" className="icon-btn" title="Limpar data" aria-label="Limpar data" disabled={disabled} onClick={() => setDate("")}>
              <CloseIcon size={14} />
            </button>
          )}
        </label>
      </div>
      <input
        className="input st-picker__search"
        placeholder="Buscar por formando ou serviço…"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      <div className="st-picker__legend">
        <span className="st-legend st-legend--free"> Disponível</span>
        {takenLegend && <span className="st-legend st-legend--taken">{takenLegend}</span>}
      </div>
      <div className="st-picker__list" role="listbox" aria-label="Agendamentos">
        {loading ? (
          <div className="st-picker__status">
            <Spinner size={14} /> Carregando agendamentos…
          </div>
        ) : list.length === 0 ? (
          <div className="st-picker__status">
            {search.trim() ? "Nenhum agendamento corresponde à busca." : 'Nenhum agendamento neste período. Tente outro filtro ou "Todos".'}
          </div>
        ) : (
          list.map((a) => {
            const taken = isTaken(a);
            const selected = selectedId !== null && selectedId !== undefined && String(selectedId) === String(a.id);
            const cls = ["st-picker__row", selected ? "st-picker__row--selected" : "", taken ? "st-picker__row--taken" : ""].filter(Boolean).join(" ");
            return (
              <button
                key={String(a.id)}
                type="button"
                role="option"
                aria-selected={selected}
                className={cls}
                disabled={disabled || taken}
                onClick={() => onSelect(a)}
              >
                <span className="st-picker__when">
                  <strong>{a.hora_inicio || "--:--"}</strong>
                  <small>{dayMonth(a.data_agendamento)}</small>
                </span>
                <span className="st-picker__who">
                  <strong>{(a.formando_nome || "Cliente").toUpperCase()}</strong>
                  <small>{[a.servico_nome, a.fotografo_nome].filter(Boolean).join(" • ")}</small>
                </span>
                {taken ? <span className="st-picker__taken">{takenBadge}</span> : <CheckGlyph size={16} className="st-picker__check" />}
              </button>
            );
          })
        )}
      </div>
      {!loading && (
        <div className="st-picker__foot">
          {plural(list.length, "agendamento", "agendamentos")} · {plural(available, "disponível", "disponíveis")}
        </div>
      )}
    </div>
  );
}

/** The standalone chooser, under its step header (the new-delivery form). */
export function AgendamentoPicker(props: AgendamentoPickerProps) {
  return (
    <div className="st-picker-step">
      <StepHead n="1" title="Agendamento" subtitle="Escolha a sessão que dará origem a esta entrega" />
      <AgendamentoChooser {...props} />
    </div>
  );
}
