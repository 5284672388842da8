// The number of photos included in a selection's package, as the staff type it. Pure.

export const FOTOS_INCLUSAS_INVALIDAS = "A quantidade de fotos inclusas deve ser um número inteiro, 0 ou mais.";

/**
 * The typed quantity: null for an empty field (the service's default applies), a whole number
 * 0 or more, or undefined for anything else ("-1", "2.5"), which the form refuses rather than
 * sending the service's default under a success message.
 */
export function parseFotosInclusas(text: string): number | null | undefined {
  const t = text.trim();
  if (t === "") return null;
  return /^\d+$/.test(t) ? Number(t) : undefined;
}
