// The rules of the appointment schedule: times of day, lanes of overlapping shoots, the columns of
// the day's board, status colours and the graduate's financial state. Pure: no React, no bridge.

import { formatReais } from "../../lib/format";
import { dayMonthYear } from "../shared/periodo";
import type { Agendamento, Fotografo, ResumoFormando } from "../types";

export const START_HOUR = 6;
export const END_HOUR = 22;
export const SLOT_PX = 56; // every 30 minutes
export const HOUR_PX = SLOT_PX * 2;
export const BODY_PX = (END_HOUR - START_HOUR) * HOUR_PX;
export const HEAD_PX = 60;
export const MIN_EVENT_MINUTES = 30;

/** Minutes since midnight of "9:05" or "09:30:00"; 0 when the text does not start with h:mm. */
export function parseTime(text: string | null | undefined): number {
  const m = /^(\d{1,2}):(\d{2})/.exec(text ?? "");
  return m ? Number(m[1]) * 60 + Number(m[2]) : 0;
}

/** Pixels from the top of the board to this minute of the day. */
export const topOf = (minutes: number) => ((minutes - START_HOUR * 60) / 30) * SLOT_PX;

export type Placed<T> = { item: T; top: number; height: number; lane: number; lanes: number };

/**
 * Side-by-side lanes for overlapping items. Items that overlap, directly or through others, form
 * a cluster; each takes the lowest lane free at its start, and the cluster's items share its width.
 */
export function layoutLanes<T>(items: readonly T[], start: (item: T) => number, end: (item: T) => number): Placed<T>[] {
  const spans = items
    .map((item) => {
      const s = start(item);
      return { item, s, e: Math.max(end(item), s + MIN_EVENT_MINUTES), lane: 0 };
    })
    .sort((a, b) => a.s - b.s || a.e - b.e);
  const out: Placed<T>[] = [];
  let cluster: typeof spans = [];
  let maxEnd = -Infinity;
  const close = () => {
    const lanes = cluster.reduce((n, x) => Math.max(n, x.lane + 1), 0);
    for (const x of cluster) out.push({ item: x.item, top: topOf(x.s), height: ((x.e - x.s) / 30) * SLOT_PX, lane: x.lane, lanes });
    cluster = [];
  };
  for (const span of spans) {
    if (cluster.length > 0 && span.s >= maxEnd) close();
    const busy = new Set(cluster.filter((x) => x.e > span.s).map((x) => x.lane));
    let lane = 0;
    while (busy.has(lane)) lane++;
    span.lane = lane;
    cluster.push(span);
    maxEnd = cluster.length === 1 ? span.e : Math.max(maxEnd, span.e);
  }
  if (cluster.length > 0) close();
  return out;
}

// Statuses.
export const STATUS_FILTERS = ["Pendente", "Confirmado", "Realizado", "Não Compareceu", "Cancelado"] as const;

const STATUS: Record<string, { cor: string; cls: string }> = {
  Pendente: { cor: "#f59e0b", cls: "pendente" },
  Confirmado: { cor: "#16a34a", cls: "confirmado" },
  Realizado: { cor: "#2563eb", cls: "realizado" },
  Cancelado: { cor: "#dc2626", cls: "cancelado" },
  "Não Compareceu": { cor: "#7c3aed", cls: "nao-compareceu" },
  Reagendado: { cor: "#64748b", cls: "reagendado" },
};

export const statusColor = (status: string | null | undefined) => STATUS[status ?? ""]?.cor ?? "#64748b";
export const statusClass = (status: string | null | undefined) => STATUS[status ?? ""]?.cls ?? "pendente";

/** The actions of the detail: none once the shoot was cancelled, done or missed. */
export function statusActions(status: string): { label: string; to: string }[] {
  if (status === "Cancelado" || status === "Realizado" || status === "Não Compareceu") return [];
  return [
    ...(status === "Pendente" ? [{ label: " Confirmar", to: "Confirmado" }] : []),
    { label: "Não compareceu", to: "Não Compareceu" },
    { label: "Cancelar", to: "Cancelado" },
  ];
}

// The day.
const WEEKDAYS = ["domingo", "segunda", "terça", "quarta", "quinta", "sexta", "sábado"];
const MONTHS = ["janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"];

/** "segunda, 5 de março". */
export const dayHeading = (day: Date) => `${WEEKDAYS[day.getDay()]}, ${day.getDate()} de ${MONTHS[day.getMonth()]}`;

/** A date field's value read as 12:00 local time; null for an empty or malformed one. */
export function dayFromField(value: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12, 0, 0, 0) : null;
}

export const noonOf = (day: Date) => new Date(day.getFullYear(), day.getMonth(), day.getDate(), 12, 0, 0, 0);

/** The two lists of the day as one, each appointment once (the default list may hold cancelled ones). */
export function mergeById(...lists: readonly (readonly Agendamento[] | null | undefined)[]): Agendamento[] {
  const seen = new Set<string>();
  const out: Agendamento[] = [];
  for (const list of lists) {
    for (const ag of Array.isArray(list) ? list : []) {
      const key = String(ag.id);
      if (seen.has(key)) continue;
      seen.add(key);
      out.push(ag);
    }
  }
  return out;
}

// Columns.
export type AgendaColumn = { key: string; nome: string; tipo: string | null; cor: string; items: Agendamento[] };

const isInactive = (ativo: unknown) => ativo === false || ativo === 0 || ativo === "0";

export function buildColumns(fotografos: readonly Fotografo[], shown: readonly Agendamento[]): AgendaColumn[] {
  const columns: AgendaColumn[] = fotografos
    .filter((f) => !isInactive(f.ativo))
    .map((f) => ({
      key: String(f.id),
      nome: f.nome,
      tipo: f.tipo || "Fotógrafo",
      cor: f.cor || "#3b82f6",
      items: shown.filter((a) => a.fotografo_id !== null && a.fotografo_id !== undefined && String(a.fotografo_id) === String(f.id)),
    }));
  const orphans = shown.filter((a) => a.fotografo_id === null || a.fotografo_id === undefined || a.fotografo_id === "");
  if (orphans.length > 0) columns.push({ key: "sem-fotografo", nome: "Sem fotógrafo", tipo: null, cor: "#94a3b8", items: orphans });
  return columns;
}

export function figures(shown: readonly Agendamento[], columns: number) {
  const count = (status: string) => shown.filter((a) => a.status === status).length;
  return { total: shown.length, confirmados: count("Confirmado"), pendentes: count("Pendente"), realizados: count("Realizado"), fotografos: columns };
}

// The detail.
export const isFlagSet = (v: unknown) => v === true || v === 1 || v === "1";

export type Resumo = { state: "none" } | { state: "loading" } | { state: "failed"; message: string } | { state: "ok"; data: ResumoFormando };

export type FinanceState = { key: string; badge: string; line: string; value?: string };

/** The "Situação Financeira" block, in the order its cases are checked. */
export function financeState(hasFormando: boolean, resumo: Resumo): FinanceState {
  if (!hasFormando) return { key: "none", badge: "Sem vínculo", line: "Cliente externo — sem formando vinculado." };
  if (resumo.state === "loading" || resumo.state === "none") return { key: "loading", badge: "Carregando…", line: "Buscando situação financeira…" };
  if (resumo.state === "failed") return { key: "failed", badge: "Indisponível", line: "Não foi possível carregar a situação financeira." };
  const p = resumo.data.parcelas;
  const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);
  const total = n(p?.total);
  if (total === 0) return { key: "empty", badge: "Sem parcelas", line: "Nenhuma parcela cadastrada." };
  const atrasadas = n(p?.atrasadas);
  if (atrasadas > 0) return { key: "late", badge: `${atrasadas} em atraso`, line: "Total em atraso: ", value: formatReais(n(p?.valor_atrasado)) };
  if (n(p?.pagas) === total) return { key: "paid", badge: "Quitado", line: "Plano totalmente quitado." };
  return p?.proximo_vencimento
    ? { key: "ok", badge: "Em dia", line: `Todas as parcelas em dia. Próximo vencimento: ${dayMonthYear(p.proximo_vencimento)}` }
    : { key: "ok", badge: "Em dia", line: "Todas as parcelas em dia." };
}

export const pessoas = (n: number | null | undefined) => {
  const count = n && n > 0 ? n : 1;
  return count === 1 ? ` ${count} pessoa` : ` ${count} pessoas`;
};

export const pets = (n: number | null | undefined) => (n && n > 0 ? (n === 1 ? ` ${n} pet` : ` ${n} pets`) : "");

/** The digits of a phone number, for a tel: link. */
export const telHref = (phone: string) => `tel:${phone.replace(/\D/g, "")}`;

