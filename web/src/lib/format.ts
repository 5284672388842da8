// Text formatters shared by every screen. Pure: no React, no bridge.

const BYTE_UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

/** "500 B", "1.5 KB", "10 KB"; a single blank for a missing, zero or negative size. */
export function formatBytes(n: number | null | undefined): string {
  if (typeof n !== "number" || !(n > 0)) return " ";
  let value = n;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const text = unit === 0 || value >= 10 ? value.toFixed(0) : value.toFixed(1);
  return `${text} ${BYTE_UNITS[unit]}`;
}

// A bare calendar date ("2024-03-05") is read as that day in the local zone. The Date parser
// takes it as UTC midnight, which west of Greenwich is the evening before: every such date would
// show one day early.
const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

export function toDate(value: string | number | Date): Date {
  if (typeof value === "string") {
    const m = DATE_ONLY.exec(value.trim());
    if (m) {
      const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
      // Out-of-range parts roll over ("2024-13-45" would become February 2025): leave those to
      // the parser, which calls them invalid.
      if (date.getMonth() === Number(m[2]) - 1 && date.getDate() === Number(m[3])) return date;
    }
  }
  return new Date(value);
}

/** "05 de mar. de 2024"; a single blank for a missing or invalid date. */
export function formatDate(value: string | number | Date | null | undefined): string {
  if (value === null || value === undefined || value === "") return " ";
  const date = toDate(value);
  if (Number.isNaN(date.getTime())) return " ";
  return date.toLocaleDateString("pt-BR", { day: "2-digit", month: "short", year: "numeric" });
}

/** Two capitals for an avatar: "?" for an empty name, "" for blanks only. */
export function initials(name: string | null | undefined): string {
  if (!name) return "?";
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "";
  // By code point, so a name starting with a character outside the BMP is not cut in half.
  const first = Array.from(words[0] ?? "");
  if (words.length === 1) return first.slice(0, 2).join("").toUpperCase();
  const last = Array.from(words[words.length - 1] ?? "");
  return ((first[0] ?? "") + (last[0] ?? "")).toUpperCase();
}

/** The last component of a path written with "/" or "\\"; the whole path when that is empty. */
export function baseName(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] || path;
}

/**
 * Media paths that the API answers relative ("/media/avatars/1.png") live on the dashboard site;
 * absolute http(s) URLs are used as they are. null for an empty value.
 */
export function absoluteMediaUrl(url: string | null | undefined, dashboardBase: string): string | null {
  if (!url) return null;
  if (/^https?:\/\//i.test(url)) return url;
  const base = dashboardBase.replace(/\/+$/, "");
  return url.startsWith("/") ? base + url : `${base}/${url}`;
}

const BRL = new Intl.NumberFormat("pt-BR", { style: "currency", currency: "BRL" });

/** "R$ 1.234,56" (the blank after "R$" is U+00A0, as Intl writes it). */
export function formatReais(value: number): string {
  return BRL.format(value);
}

/** "05/03/2024" from a date text; "" for a missing or invalid one. */
export function formatShortDate(value: string | null | undefined): string {
  if (!value) return "";
  const date = toDate(value);
  return Number.isNaN(date.getTime()) ? "" : date.toLocaleDateString("pt-BR");
}
