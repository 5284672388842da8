// The appointment chooser's periods and the date range each one asks the API for, in local dates
// (year-month-day of the user's own calendar, never UTC). Pure.

export type Periodo = "hoje" | "amanha" | "semana" | "mes" | "todos";

export const PERIODOS: readonly { key: Periodo; label: string }[] = [
  { key: "hoje", label: "Hoje" },
  { key: "amanha", label: "Amanhã" },
  { key: "semana", label: "Esta semana" },
  { key: "mes", label: "Este mês" },
  { key: "todos", label: "Todos" },
];

const pad = (n: number) => String(n).padStart(2, "0");

/** The local calendar date of a moment, as year-month-day. */
export function localIsoDate(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The local date `days` calendar days after `date` (through the calendar, so DST changes do not shift it). */
export function addLocalDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

export type DateRange = { data_inicio: string; data_fim: string };

/**
 * The range of a period, or of a specific date (which overrides the period). null for "todos":
 * no range at all. A week runs from Sunday to Saturday.
 */
export function periodoRange(periodo: Periodo, date: string, now: Date): DateRange | null {
  if (date) return { data_inicio: date, data_fim: date };
  const day = (d: Date) => localIsoDate(d);
  switch (periodo) {
    case "hoje":
      return { data_inicio: day(now), data_fim: day(now) };
    case "amanha": {
      const tomorrow = addLocalDays(now, 1);
      return { data_inicio: day(tomorrow), data_fim: day(tomorrow) };
    }
    case "semana":
      return { data_inicio: day(addLocalDays(now, -now.getDay())), data_fim: day(addLocalDays(now, 6 - now.getDay())) };
    case "mes":
      return {
        data_inicio: day(new Date(now.getFullYear(), now.getMonth(), 1)),
        data_fim: day(new Date(now.getFullYear(), now.getMonth() + 1, 0)),
      };
    case "todos":
      return null;
  }
}

/** "dd/mm" of a year-month-day date (its first ten characters). */
export function dayMonth(iso: string | null | undefined): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(iso ?? "");
  return m ? `${m[3]}/${m[2]}` : "";
}

/** "dd/mm/yyyy" of the first ten characters of an ISO date. */
export function dayMonthYear(iso: string | null | undefined): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(iso ?? "");
  return m ? `${m[3]}/${m[2]}/${m[1]}` : "";
}

/** "1 agendamento", "2 agendamentos". */
export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
