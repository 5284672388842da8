// Section "agenda": one day's shoots on a board with a column per photographer and a time axis
// from 06:00 to 22:00, status filters, the day's figures and the line of the current time.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useLoad, useOnFailure } from "../../lib/useLoad";
import { useAppEvent } from "../../shell/events";
import { useServices } from "../../shell/services";
import { ChevronLeftIcon, ChevronRightIcon, Icon, useToast } from "../../ui";
import type { Agendamento, Fotografo } from "../types";
import { useStudioApi } from "../shared/hooks";
import { addLocalDays, localIsoDate as localDate } from "../shared/periodo";
import { AgendaDetalheModal } from "./AgendaDetalheModal";
import {
  BODY_PX,
  buildColumns,
  dayFromField,
  dayHeading,
  END_HOUR,
  figures,
  HEAD_PX,
  HOUR_PX,
  isFlagSet,
  layoutLanes,
  mergeById,
  noonOf,
  parseTime,
  pessoas,
  pets,
  START_HOUR,
  statusClass,
  statusColor,
  STATUS_FILTERS,
  topOf,
  type AgendaColumn,
} from "./schedule";
import "./agenda.css";

const HOURS = Array.from({ length: END_HOUR - START_HOUR }, (_, i) => `${String(START_HOUR + i).padStart(2, "0")}:00`);
const minutesNow = () => {
  const d = new Date();
  return d.getHours() * 60 + d.getMinutes();
};

const EventBlock = memo(function EventBlock({ ag, top, height, lane, lanes, onOpen }: {
  ag: Agendamento; top: number; height: number; lane: number; lanes: number; onOpen: (ag: Agendamento) => void;
}) {
  const name = (ag.formando_nome || ag.nome_externo || "Sem nome").toUpperCase();
  const h = Math.max(height - 3, 24);
  const pcd = isFlagSet(ag.possui_pcd);
  const cor = statusColor(ag.status);
  return (
    <button
      type="button"
      className={`ag-event ag-event--${statusClass(ag.status)}${h > 46 ? " ag-event--tall" : ""}`}
      title={name}
      data-agendamento-id={ag.id}
      style={{
        top, height: h, left: `calc(${(lane / lanes) * 100}% + 3px)`, width: `calc(${100 / lanes}% - 6px)`,
        borderLeftColor: cor,
      }}
      onClick={() => onOpen(ag)}
    >
      <span className="ag-event__name">{name}</span>
      <span className="ag-event__time">{ag.hora_inicio ?? ""}{ag.hora_fim ? ` – ${ag.hora_fim}` : ""}</span>
      {h > 54 && ag.servico_nome && <span className="ag-event__service">{ag.servico_nome}</span>}
      {h > 46 && (
        <span className="ag-event__marks">
          {(ag.qtd_participantes ?? 0) > 0 && <span title="Participantes">{pessoas(ag.qtd_participantes).trim()}</span>}
          {(ag.qtd_pets ?? 0) > 0 && <span title="Pets">{pets(ag.qtd_pets).trim()}</span>}
          {pcd && <span title="Acessibilidade"><Icon name="Wheelchair" size={12} /></span>}
        </span>
      )}
    </button>
  );
});

function Column({ column, onOpen }: { column: AgendaColumn; onOpen: (ag: Agendamento) => void }) {
  const placed = useMemo(
    () => layoutLanes(column.items, (a) => parseTime(a.hora_inicio), (a) => parseTime(a.hora_fim || a.hora_inicio)),
    [column.items],
  );
  return (
    <div className="ag-col" data-coluna={column.nome}>
      <div className="ag-col__head" style={{ height: HEAD_PX }}>
        <span className="ag-dot" style={{ background: column.cor }} />
        <div className="ag-col__who">
          <strong>{column.nome}</strong>
          {column.tipo && <span className="muted">{column.tipo}</span>}
        </div>
        <span className="ag-col__count">{column.items.length} agend.</span>
      </div>
      <div className="ag-col__body" style={{ height: BODY_PX }}>
        {placed.map((p) => <EventBlock key={String(p.item.id)} ag={p.item} top={p.top} height={p.height} lane={p.lane} lanes={p.lanes} onOpen={onOpen} />)}
      </div>
    </div>
  );
}

const NO_FOTOGRAFOS: Fotografo[] = [];
const NO_AGENDAMENTOS: Agendamento[] = [];

export default function AgendaView() {
  const studio = useStudioApi();
  const { windows } = useServices();
  const { notify } = useToast();
  const [day, setDay] = useState(() => noonOf(new Date()));
  const [filters, setFilters] = useState<ReadonlySet<string>>(() => new Set(STATUS_FILTERS.filter((s) => s !== "Cancelado")));
  const [now, setNow] = useState(minutesNow);
  const [detail, setDetail] = useState<Agendamento | null>(null);
  const scroller = useRef<HTMLDivElement>(null);

  const team = useLoad((signal) => studio.listFotografos({ signal }).then((list) => (Array.isArray(list) ? list : [])), [studio]);
  useOnFailure(team.error, () => notify("Não foi possível carregar os fotógrafos.", "error"));
  const fotografos = team.data ?? NO_FOTOGRAFOS;

  // The day's appointments, the cancelled ones asked for apart.
  const agenda = useLoad(
    async (signal) => {
      const date = localDate(day);
      const [all, cancelled] = await Promise.all([
        studio.listAgendamentosFiltro({ data_inicio: date, data_fim: date }, { signal }),
        studio.listAgendamentosFiltro({ data_inicio: date, data_fim: date, status: "Cancelado" }, { signal }),
      ]);
      return mergeById(all, cancelled);
    },
    [studio, day],
  );
  useOnFailure(agenda.error, () => notify("Não foi possível carregar a agenda.", "error"));
  // A day that failed to load shows empty, not the appointments of the day before.
  const agendamentos = agenda.error ? NO_AGENDAMENTOS : (agenda.data ?? NO_AGENDAMENTOS);
  const loading = agenda.loading;

  useAppEvent("uploader:agenda-changed", agenda.reload);

  useEffect(() => {
    const timer = setInterval(() => setNow(minutesNow()), 60_000);
    return () => clearInterval(timer);
  }, []);

  const isToday = localDate(day) === localDate(new Date());

  // After each load: the hour before now when showing today, 08:00 on other days.
  const settled = agenda.data !== undefined || agenda.error !== null;
  useLayoutEffect(() => {
    if (!settled || !scroller.current) return;
    const hour = isToday ? Math.max(new Date().getHours() - 1, START_HOUR) : 8;
    scroller.current.scrollTop = (hour - START_HOUR) * HOUR_PX;
    // Only a finished load (a new answer or a new failure) moves the board; today's flag changes with it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [agenda.data, agenda.error]);

  const shown = useMemo(() => agendamentos.filter((a) => filters.has(a.status)), [agendamentos, filters]);
  const columns = useMemo(() => buildColumns(fotografos, shown), [fotografos, shown]);
  const stats = figures(shown, columns.length);

  const open = useCallback(async (ag: Agendamento) => {
    if (!(await windows.openAgendaDetalheWindow(ag))) setDetail(ag);
  }, [windows]);

  const toggle = (status: string) =>
    setFilters((set) => {
      const next = new Set(set);
      if (!next.delete(status)) next.add(status);
      return next;
    });

  const showNow = isToday && now >= START_HOUR * 60 && now <= END_HOUR * 60;

  return (
    <div className="agenda">
      <header className="agenda__head">
        <div>
          <h1 className="agenda__title">Agenda por Fotógrafo</h1>
          <div className="agenda__day">{dayHeading(day)}</div>
        </div>
        <div className="agenda__nav">
          <button type="button" className="icon-btn" title="Dia anterior" aria-label="Dia anterior" onClick={() => setDay((d) => noonOf(addLocalDays(d, -1)))}>
            <ChevronLeftIcon size={18} />
          </button>
          <input type="date" className="input agenda__date" aria-label="Data" value={localDate(day)}
            onChange={(e) => {
              const chosen = dayFromField(e.target.value);
              if (chosen) setDay(chosen);
            }} />
          <button type="button" className="icon-btn" title="Próximo dia" aria-label="Próximo dia" onClick={() => setDay((d) => noonOf(addLocalDays(d, 1)))}>
            <ChevronRightIcon size={18} />
          </button>
          <button type="button" className="btn btn--ghost btn--sm" onClick={() => setDay(noonOf(new Date()))}>Hoje</button>
          <button type="button" className="btn btn--ghost btn--sm" disabled={loading} onClick={agenda.reload}>
            <Icon name="Refresh-1" size={15} /> Recarregar
          </button>
        </div>
      </header>

      <div className="agenda__bar">
        <div className="agenda__filters">
          {STATUS_FILTERS.map((status) => (
            <button key={status} type="button" aria-pressed={filters.has(status)}
              className={filters.has(status) ? "ag-filter ag-filter--on" : "ag-filter"} onClick={() => toggle(status)}>
              <span className="ag-dot" style={{ background: statusColor(status) }} />
              {status}
            </button>
          ))}
        </div>
        <div className="agenda__figures">
          <span className="ag-figure panel"><strong>{stats.total}</strong>Total do dia</span>
          <span className="ag-figure panel"><strong style={{ color: statusColor("Confirmado") }}>{stats.confirmados}</strong>Confirmados</span>
          <span className="ag-figure panel"><strong style={{ color: statusColor("Pendente") }}>{stats.pendentes}</strong>Pendentes</span>
          <span className="ag-figure panel"><strong style={{ color: statusColor("Realizado") }}>{stats.realizados}</strong>Realizados</span>
          <span className="ag-figure panel"><strong>{stats.fotografos}</strong>Fotógrafos</span>
        </div>
      </div>

      {loading && agendamentos.length === 0 && columns.length === 0 ? (
        <div className="agenda__message muted">Carregando agenda…</div>
      ) : columns.length === 0 ? (
        <div className="agenda__message">
          <Icon name="Calendar" size={40} />
          <strong>Nenhum fotógrafo cadastrado</strong>
          <span className="muted">Cadastre fotógrafos no Estúdio para montar a agenda.</span>
        </div>
      ) : (
        <div className="agenda__scroll" ref={scroller} aria-busy={loading}>
          <div className="agenda__board">
            <div className="ag-times">
              <div className="ag-times__head" style={{ height: HEAD_PX }}>Horário</div>
              <div className="ag-times__body" style={{ height: BODY_PX }}>
                {HOURS.map((h, i) => <span key={h} className="ag-times__label" style={{ top: i * HOUR_PX }}>{h}</span>)}
              </div>
            </div>
            <div className="ag-cols">
              <div className="ag-grid-lines" style={{ top: HEAD_PX, height: BODY_PX }} />
              {showNow && (
                <div className="ag-now" style={{ top: HEAD_PX + topOf(now) }} aria-label="Agora">
                  <span className="ag-now__dot" />
                </div>
              )}
              {columns.map((column) => <Column key={column.key} column={column} onOpen={(ag) => void open(ag)} />)}
            </div>
          </div>
        </div>
      )}

      {detail && (
        <AgendaDetalheModal ag={detail} display="overlay" onClose={() => setDetail(null)} onChanged={agenda.reload} />
      )}
    </div>
  );
}
