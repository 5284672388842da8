// Money and the payment plan as the staff type them. Pure.
//
// Amounts are read by a strict pt-BR parser: "1.234,56" is 1234.56. A lenient reading (comma to
// dot, then Number) turns "1.234,56" into 1.234 and records a receipt a thousand times too small.

const THOUSANDS = /^\d{1,3}(?:\.\d{3})+(?:,\d{1,2})?$/;
const PLAIN = /^\d+(?:[.,]\d{1,2})?$/;

/**
 * An amount in reais typed by the user: digits with optional dot thousands separators and one
 * decimal comma (or dot) with at most two decimals. null for anything else, an empty text included.
 * "1.234" is one thousand two hundred and thirty-four: a dot followed by three digits groups thousands.
 */
export function parseMoneyBR(text: string | null | undefined): number | null {
  const t = (text ?? "").trim();
  if (THOUSANDS.test(t)) {
    const [whole = "", cents = ""] = t.split(",");
    return toNumber(whole.replaceAll(".", ""), cents);
  }
  if (PLAIN.test(t)) {
    const [whole = "", cents = ""] = t.split(/[.,]/);
    return toNumber(whole, cents);
  }
  return null;
}

// Through whole cents, so 0.1 + 0.2 style remainders never reach the server.
const toNumber = (whole: string, cents: string) => (Number(whole) * 100 + Number(cents.padEnd(2, "0") || "0")) / 100;

const BRL = new Intl.NumberFormat("pt-BR", { style: "currency", currency: "BRL" });

/** Reais in the pt-BR currency format; a missing or non-numeric value counts as 0. */
export function formatBRL(value: unknown): string {
  const n = typeof value === "number" && Number.isFinite(value) ? value : 0;
  return BRL.format(n);
}

/** A number with two decimals for a form field ("890.00" → "890,00"); empty when there is none. */
export function moneyField(value: unknown): string {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(n) ? n.toFixed(2).replace(".", ",") : "";
}

export const MAX_PARCELAS = 120;

export type PlanoInput = { valorTotal: string; numParcelas: string; entrada: string };
export type Plano = { valor_total: number; num_parcelas: number; valor_entrada: number };

/**
 * The installment plan's checks, in the form's order: the total, the number of installments
 * (whole, 1 to 120), then the down payment (empty is 0; never negative; below the total).
 */
export function checkPlano(input: PlanoInput): { ok: true; plano: Plano } | { ok: false; message: string } {
  const total = parseMoneyBR(input.valorTotal);
  if (total === null || !(total > 0)) return { ok: false, message: "Valor total inválido." };
  const n = input.numParcelas.trim();
  const parcelas = /^\d+$/.test(n) ? Number(n) : NaN;
  if (!(parcelas >= 1 && parcelas <= MAX_PARCELAS)) return { ok: false, message: "Número de parcelas inválido." };
  const entrada = input.entrada.trim() === "" ? 0 : parseMoneyBR(input.entrada);
  if (entrada === null) return { ok: false, message: "Valor de entrada inválido." };
  if (!(entrada < total)) return { ok: false, message: "A entrada deve ser menor que o valor total." };
  return { ok: true, plano: { valor_total: total, num_parcelas: parcelas, valor_entrada: entrada } };
}

/**
 * The same day one month later, clamped to that month's last day: 31 January gives the last day
 * of February (a plain setMonth would roll over into March).
 */
export function oneMonthLater(date: Date): Date {
  const lastDay = new Date(date.getFullYear(), date.getMonth() + 2, 0).getDate();
  return new Date(date.getFullYear(), date.getMonth() + 1, Math.min(date.getDate(), lastDay));
}
