// An order's total as the server sends it: a number, or (from some endpoints) the number as text
// ("50.00"). Reading only true numbers would show such an order as R$ 0,00. Pure.

const NUMERIC = /^\s*-?\d+(?:\.\d+)?\s*$/;

export function pedidoValor(value: unknown): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value === "string" && NUMERIC.test(value)) return Number(value);
  return 0;
}
