// Deadline levels of the production board: how many days a selection has been in production and
// which of the studio's levels that count falls in. Pure: no React, no bridge.

import { toDate } from "../../lib/format";
import type { NivelPrazo } from "../types";

export const defaultDeadlineLevels: readonly NivelPrazo[] = Object.freeze([
  { nivel: 0, label: "No prazo", max_dias: 7, cor: "#22c55e" },
  { nivel: 1, label: "Atenção", max_dias: 14, cor: "#eab308" },
  { nivel: 2, label: "Atrasado", max_dias: 21, cor: "#f97316" },
  { nivel: 3, label: "Crítico", max_dias: null, cor: "#ef4444" },
]);

export type DeadlineLevel = { dias: number; label: string; cor: string };

const DAY_MS = 86_400_000;

/** The levels in force: the given ones when there are any, else the defaults. */
export function levelsOrDefault(levels: readonly NivelPrazo[] | null | undefined): readonly NivelPrazo[] {
  return Array.isArray(levels) && levels.length > 0 ? levels : defaultDeadlineLevels;
}

/**
 * The level of a selection that entered production at `entrada` (else `fallback`); null when
 * neither is a valid date. Days are whole days up to now, never below 0.
 */
export function deadlineLevelOf(
  entrada: string | null | undefined,
  fallback: string | null | undefined,
  levels: readonly NivelPrazo[] | null | undefined,
  now: number = Date.now(),
): DeadlineLevel | null {
  const text = entrada || fallback;
  if (!text) return null;
  const moment = toDate(text).getTime();
  if (Number.isNaN(moment)) return null;
  const dias = Math.max(0, Math.floor((now - moment) / DAY_MS));
  const list = levelsOrDefault(levels);
  const level = list.find((l) => l.max_dias === null || l.max_dias === undefined || l.max_dias >= dias) ?? list[list.length - 1]!;
  return { dias, label: level.label, cor: level.cor };
}

/** The pill's background: the level colour at alpha 0x22 (only a six-digit hex colour takes it). */
export function pillBackground(cor: string): string | undefined {
  return /^#[0-9a-f]{6}$/i.test(cor) ? `${cor}22` : undefined;
}
