export type PageItem = number | "…";

/**
 * The page buttons: every page up to 7 pages; beyond that the first and last pages, the current
 * one with its neighbours, and "…" for the gaps.
 */
export function pageItems(page: number, totalPages: number): PageItem[] {
  if (totalPages <= 7) return Array.from({ length: Math.max(0, totalPages) }, (_, i) => i + 1);
  const items: PageItem[] = [1];
  if (page > 3) items.push("…");
  for (let p = Math.max(2, page - 1); p <= Math.min(totalPages - 1, page + 1); p++) items.push(p);
  if (page < totalPages - 2) items.push("…");
  items.push(totalPages);
  return items;
}
