// Record ids read from server answers. Pure.

/**
 * The id a server answered, as a number: a positive whole number or a text of one. null when it
 * is missing or anything else, so a caller refuses the answer instead of going on with NaN.
 */
export function answeredId(value: unknown): number | null {
  const n = typeof value === "number" ? value : typeof value === "string" && /^\s*\d+\s*$/.test(value) ? Number(value) : NaN;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}
