// The sections of the main window, in the order of the top bar. Pure: no React.

export type SectionKey =
  | "galerias"
  | "pedidos"
  | "agenda"
  | "selecoes"
  | "producao"
  | "entregas"
  | "esteira"
  | "editor"
  | "otimizar"
  | "graduellatv";

export type Section = {
  key: SectionKey;
  label: string;
  icon: string;
  /** Full-width sections get the shell's frame; the others bring their workspace's own. */
  fullWidth: boolean;
  /** Shown only to tenants with the video product. */
  videoOnly?: boolean;
};

export type NavEntry = Section | "separator";

const S = (key: SectionKey, label: string, icon: string, fullWidth: boolean, videoOnly = false): Section =>
  videoOnly ? { key, label, icon, fullWidth, videoOnly } : { key, label, icon, fullWidth };

export const SECTION_TABLE: readonly NavEntry[] = [
  S("galerias", "Galerias", "Image", false),
  S("pedidos", "Pedidos", "Shopping Cart", false),
  "separator",
  S("agenda", "Agenda", "Calendar", true),
  S("selecoes", "Seleções", "Star", false),
  S("producao", "Produção", "Activity", true),
  S("entregas", "Entregas", "Send", false),
  "separator",
  S("esteira", "Esteira", "Cards", true),
  S("editor", "Editor", "Painting palette", true),
  S("otimizar", "Otimizar", "Scan image", true),
  "separator",
  S("graduellatv", "GraduellaTv", "Live tv", true, true),
];

export const SECTIONS: readonly Section[] = SECTION_TABLE.filter((e): e is Section => e !== "separator");

export const INITIAL_SECTION: SectionKey = "galerias";

export function sectionOf(key: SectionKey): Section {
  return SECTIONS.find((s) => s.key === key)!;
}

/** Drops separators that would stand first, last or next to another. */
export function cleanSeparators(entries: readonly NavEntry[]): NavEntry[] {
  const out: NavEntry[] = [];
  for (const entry of entries) {
    if (entry === "separator" && (out.length === 0 || out[out.length - 1] === "separator")) continue;
    out.push(entry);
  }
  if (out[out.length - 1] === "separator") out.pop();
  return out;
}

/** The top bar's items for a tenant with or without the video product. */
export function navEntries(hasVideo: boolean): NavEntry[] {
  return cleanSeparators(SECTION_TABLE.filter((e) => e === "separator" || hasVideo || !e.videoOnly));
}
