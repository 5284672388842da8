// The address part of a category: accents dropped, lower case, only letters, digits and hyphens.
// Trimming comes before the symbols go, so "Festa !" keeps a trailing hyphen; slugs the server
// already has are never recomputed, so that keeps published links stable.
export function categorySlug(name: string): string {
  return name
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .trim()
    .replace(/[^a-z0-9\s-]/g, "")
    .replace(/\s+/g, "-")
    .replace(/-+/g, "-");
}
