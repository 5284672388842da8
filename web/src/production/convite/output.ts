// Names and sheets of the invitation outputs: file names safe on any disk, kept unique within one
// run, and the print sheets the PDF can impose on.

export const CONVITE_SHEETS = [
  { nome: "A4 retrato", largura: 210, altura: 297 },
  { nome: "A4 paisagem", largura: 297, altura: 210 },
  { nome: "A3 retrato", largura: 297, altura: 420 },
  { nome: "A3 paisagem", largura: 420, altura: 297 },
  { nome: "Carta", largura: 216, altura: 279 },
] as const;

export type ConviteSheet = (typeof CONVITE_SHEETS)[number];

/** The sheet of that name; any other name means the first. */
export const sheetByName = (nome: string | null | undefined): ConviteSheet =>
  CONVITE_SHEETS.find((s) => s.nome === nome) ?? CONVITE_SHEETS[0];

/**
 * A file name made of ASCII letters, digits, "_", "." and "-": accents stripped, blanks turned
 * into hyphens, cut to 80 characters, "convite" when nothing is left; then the extension.
 */
export function safeConviteFileName(name: string | null | undefined, extension: string): string {
  const stem = (name || "convite")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^A-Za-z0-9_\s.-]/g, "")
    .replace(/\s+/g, "-")
    .replace(/-+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 80);
  return `${stem || "convite"}.${extension}`;
}

/**
 * Names unique within one run: writing a file replaces one of the same name, so a pattern without
 * {indice} and two graduates of the same name would lose one file while the summary counted both.
 * The second "Ana-Souza.jpg" becomes "Ana-Souza-2.jpg". Names are compared without case, as some
 * disks (and the print shop's computers) do.
 */
export function uniqueFileNames(): (name: string) => string {
  const taken = new Set<string>();
  return (name) => {
    const dot = name.lastIndexOf(".");
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const ext = dot > 0 ? name.slice(dot) : "";
    let candidate = name;
    for (let n = 2; taken.has(candidate.toLowerCase()); n++) candidate = `${stem}-${n}${ext}`;
    taken.add(candidate.toLowerCase());
    return candidate;
  };
}

/** A chosen path split at its last "/" or "\" into folder (the root when empty) and file name. */
export function splitPath(path: string): { dir: string; filename: string } {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (cut < 0) return { dir: "", filename: path };
  return { dir: path.slice(0, cut) || path[cut]!, filename: path.slice(cut + 1) };
}

/** The last component of a folder path. */
export const folderName = (path: string) => path.replace(/[/\\]+$/, "").split(/[/\\]/).pop() || path;
