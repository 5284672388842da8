// Small numeric helpers shared by every pass. Inlined by the JIT; kept free of allocation.

export const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);

/** A retouch amount 0..100 as 0..1; negative or missing values count as 0. */
export const amount = (v: number | undefined) => clamp01(Math.max(0, v || 0) / 100);

export function smoothstep(a: number, b: number, x: number): number {
  const t = clamp01((x - a) / Math.max(0.000001, b - a));
  return t * t * (3 - 2 * t);
}

export const luma = (r: number, g: number, b: number) => 0.299 * r + 0.587 * g + 0.114 * b;
