// The galleries' pure rules: labels, the sidebar's filters, the spreadsheet export, the
// replacement of clashing names, the duplicate finder's marks, the preview's zoom and pan, and
// the facial panels' status labels. No React, no bridge.

import type { Foto, Galeria, StorageStatus, Turma } from "./types";

// ---- labels ----

const CATEGORY_LABELS: Record<string, string> = {
  fotos: "Fotos",
  "selecao-pedido": "Seleção + Pedido",
  video: "Vídeo",
  "video-local": "Vídeo Local",
  "facial-formandos": "Separação Facial",
};

export function categoryLabel(categoria: string | null | undefined): string {
  if (!categoria) return "Fotos";
  return CATEGORY_LABELS[categoria] ?? categoria;
}

export const isVideoCategory = (categoria: string | null | undefined) => (categoria ?? "").toLowerCase().startsWith("video");

export function storageLabel(status: StorageStatus | null | undefined): { short: string; detail: string } {
  const provider = status?.activeProvider;
  if (!provider) return { short: " ", detail: "" };
  if (provider === "s3") {
    const s3 = status?.configuration?.s3;
    let detail = s3?.bucket ?? "";
    if (s3?.region) detail += ` (${s3.region})`;
    if (s3?.hasCloudFront) detail += " • CDN";
    return { short: "", detail };
  }
  if (provider === "local") return { short: "Local", detail: "Servidor" };
  return { short: provider.toUpperCase(), detail: "" };
}

export function turmaLabel(turma: Turma): string {
  return [turma.nome || "Turma", turma.curso, turma.anoGraduella]
    .filter((part) => part !== null && part !== undefined && String(part) !== "")
    .join(" · ");
}

export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

// ---- the sidebar's filters ----

export type CategoryChip = "todas" | "fotos" | "selecao" | "video" | "facial";
export type AttributeChip = "facial" | "restritas" | "publicas" | "vazias";
export type SortKey = "recentes" | "antigas" | "nome" | "mais-fotos" | "menos-fotos";

export type GalleryFilters = {
  search: string;
  category: CategoryChip;
  attributes: ReadonlySet<AttributeChip>;
  turmaId: number | null;
  sort: SortKey;
};

export const DEFAULT_FILTERS: GalleryFilters = { search: "", category: "todas", attributes: new Set(), turmaId: null, sort: "recentes" };

const collator = new Intl.Collator("pt-BR");
const truthy = (v: unknown) => v === true || v === 1 || v === "1";
const categoryOf = (g: Galeria) => (g.categoria || "fotos").toLowerCase();

function matchesCategory(g: Galeria, chip: CategoryChip): boolean {
  const c = categoryOf(g);
  switch (chip) {
    case "todas":
      return true;
    case "fotos":
      return c === "fotos";
    case "selecao":
      return c === "selecao-pedido";
    case "video":
      return c.startsWith("video");
    case "facial":
      return c === "facial-formandos";
  }
}

const ATTRIBUTE_TESTS: Record<AttributeChip, (g: Galeria) => boolean> = {
  facial: (g) => truthy(g.reconhecimento_facial_ativo),
  restritas: (g) => truthy(g.restricao_plano_ativa) || truthy(g.restricao_extra_ativa),
  publicas: (g) => truthy(g.is_publica),
  vazias: (g) => !g.qtd_fotos,
};

const SORTS: Record<SortKey, (a: Galeria, b: Galeria) => number> = {
  recentes: (a, b) => ((b.created_at ?? "") < (a.created_at ?? "") ? -1 : (b.created_at ?? "") > (a.created_at ?? "") ? 1 : 0),
  antigas: (a, b) => ((a.created_at ?? "") < (b.created_at ?? "") ? -1 : (a.created_at ?? "") > (b.created_at ?? "") ? 1 : 0),
  nome: (a, b) => collator.compare(a.nome ?? "", b.nome ?? ""),
  "mais-fotos": (a, b) => (b.qtd_fotos ?? 0) - (a.qtd_fotos ?? 0),
  "menos-fotos": (a, b) => (a.qtd_fotos ?? 0) - (b.qtd_fotos ?? 0),
};

export function filterGalleries(list: readonly Galeria[], f: GalleryFilters): Galeria[] {
  const q = f.search.trim().toLowerCase();
  const shown = list.filter((g) => {
    if (q && ![g.nome, g.turma_nome, g.usuario_nome].some((t) => (t ?? "").toLowerCase().includes(q))) return false;
    if (!matchesCategory(g, f.category)) return false;
    if (f.turmaId !== null && g.codigo_turma_id !== f.turmaId) return false;
    for (const a of f.attributes) if (!ATTRIBUTE_TESTS[a](g)) return false;
    return true;
  });
  return shown.sort(SORTS[f.sort]);
}

/** The filter button's badge: category, class, each attribute and a sort other than the default. */
export function activeFilterCount(f: GalleryFilters): number {
  return (f.category !== "todas" ? 1 : 0) + (f.turmaId !== null ? 1 : 0) + f.attributes.size + (f.sort !== "recentes" ? 1 : 0);
}

/** The classes present in the galleries, sorted by name for pt-BR. */
export function turmasOf(list: readonly Galeria[]): { id: number; nome: string }[] {
  const seen = new Map<number, string>();
  for (const g of list) {
    if (g.codigo_turma_id !== null && g.codigo_turma_id !== undefined && !seen.has(g.codigo_turma_id)) {
      seen.set(g.codigo_turma_id, g.turma_nome || `Turma ${g.codigo_turma_id}`);
    }
  }
  return [...seen].map(([id, nome]) => ({ id, nome })).sort((a, b) => collator.compare(a.nome, b.nome));
}

export const pageCount = (total: number, perPage: number) => Math.max(1, Math.ceil(total / perPage));
export const clampPage = (page: number, total: number, perPage: number) => Math.min(Math.max(1, page), pageCount(total, perPage));

// ---- names already in a gallery ----

/** Every lower-cased original and stored name: a Set, as galleries hold thousands of photos. */
export function existingNamesOf(fotos: readonly Foto[]): Set<string> {
  const names = new Set<string>();
  for (const f of fotos) {
    if (f.nome_original) names.add(f.nome_original.toLowerCase());
    if (f.nome_arquivo) names.add(f.nome_arquivo.toLowerCase());
  }
  return names;
}

export type ReplaceRef = { id: number; storage_provider: string | null };

/** Photos whose original or stored name equals the file's name in lower case, without repeats. */
export function photosToReplace(fotos: readonly Foto[], fileName: string): ReplaceRef[] {
  const wanted = fileName.toLowerCase();
  const out = new Map<number, ReplaceRef>();
  for (const f of fotos) {
    if ((f.nome_original ?? "").toLowerCase() === wanted || (f.nome_arquivo ?? "").toLowerCase() === wanted) {
      if (!out.has(f.id)) out.set(f.id, { id: f.id, storage_provider: f.storage_provider ?? null });
    }
  }
  return [...out.values()];
}

// ---- spreadsheet export ----

const NEEDS_QUOTES = /[";,\r\n]/;
const FORMULA_START = /^[=+\-@]/;

/**
 * One CSV cell. A cell that a spreadsheet would read as a formula gets a leading apostrophe (the
 * spreadsheets' own mark for "text"), so a photo name cannot run anything when the file is opened.
 */
export function csvCell(value: string): string {
  let text = value;
  if (FORMULA_START.test(text)) text = `'${text}`;
  return NEEDS_QUOTES.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function photosCsv(fotos: readonly Foto[]): string {
  const lines = [["#", "Nome do Arquivo", "Nome Original"].map(csvCell).join(";")];
  fotos.forEach((f, i) => {
    const arquivo = f.nome_arquivo ?? "";
    const original = f.nome_original || f.nome_arquivo || "";
    lines.push([String(i + 1), arquivo, original].map(csvCell).join(";"));
  });
  return `\uFEFF${lines.join("\r\n")}`;
}

export function csvFileName(galleryName: string | null | undefined, now: Date): string {
  const name = (galleryName || "galeria").replace(/[^A-Za-z0-9_-]+/g, "_").replace(/^_+|_+$/g, "") || "galeria";
  return `fotos_${name}_${now.toISOString().slice(0, 10)}.csv`;
}

// ---- duplicate finder ----

/** The default marks: every photo but the first of each group. */
export function defaultDuplicateMarks(grupos: readonly { fotos: readonly Foto[] }[]): Set<number> {
  const marks = new Set<number>();
  for (const g of grupos) g.fotos.slice(1).forEach((f) => marks.add(f.id));
  return marks;
}

export function duplicateSummary(grupos: readonly { fotos: readonly Foto[] }[], marks: ReadonlySet<number>) {
  const removable = grupos.reduce((n, g) => n + Math.max(0, g.fotos.length - 1), 0);
  const selected = grupos.reduce((n, g) => n + g.fotos.filter((f) => marks.has(f.id)).length, 0);
  const allMarked = grupos.filter((g) => g.fotos.length > 0 && g.fotos.every((f) => marks.has(f.id))).length;
  const groups = grupos.length;
  return {
    text: `${groups} ${groups === 1 ? "grupo" : "grupos"} · ${removable} ${removable === 1 ? "removível" : "removíveis"}`,
    selected,
    warning: allMarked > 0 ? `${allMarked} grupo(s) sem nenhuma cópia mantida.` : null,
  };
}

// ---- replacement dialog texts ----

export function replacementTexts(f: number, m: number) {
  const title = `${f} de ${m} arquivo${m !== 1 ? "s" : ""}${f === 1 ? " está duplicado" : " estão duplicados"}`;
  let intro = f === 1
    ? "O arquivo abaixo tem o mesmo nome de uma foto já enviada nesta galeria."
    : "Os arquivos abaixo têm o mesmo nome de fotos já enviadas nesta galeria.";
  if (m - f === 1) intro += " O outro arquivo (sem repetição) já está sendo enviado.";
  else if (m - f > 1) intro += ` Os outros ${m - f} arquivos (sem repetição) já estão sendo enviados.`;
  return { title, intro };
}

// ---- the preview's zoom and pan ----

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 8;

export type View = { s: number; x: number; y: number };
export type Size = { width: number; height: number };

const clampScale = (s: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, s));

/** Offsets kept so the image never leaves the frame: within ± frame × (s − 1) / 2, 0 at scale 1. */
export function clampPan(view: View, frame: Size): View {
  const limX = (frame.width * (view.s - 1)) / 2;
  const limY = (frame.height * (view.s - 1)) / 2;
  const clamp = (v: number, lim: number) => (lim <= 0 ? 0 : Math.min(lim, Math.max(-lim, v)));
  return { s: view.s, x: clamp(view.x, limX), y: clamp(view.y, limY) };
}

/**
 * Zooms to scale `next` keeping the point at (px, py) (frame pixels from the top-left) fixed:
 * with d its distance from the centre and t the old offset, the new offset is d − (d − t) · s′ / s.
 */
export function zoomAt(view: View, next: number, px: number, py: number, frame: Size): View {
  const s2 = clampScale(next);
  if (s2 === 1) return { s: 1, x: 0, y: 0 };
  const dx = px - frame.width / 2;
  const dy = py - frame.height / 2;
  const ratio = s2 / view.s;
  return clampPan({ s: s2, x: dx - (dx - view.x) * ratio, y: dy - (dy - view.y) * ratio }, frame);
}

export const wheelFactor = (deltaY: number) => Math.exp(-0.0015 * deltaY);

export const panBy = (view: View, dx: number, dy: number, frame: Size) => clampPan({ s: view.s, x: view.x + dx, y: view.y + dy }, frame);

export const mbps = (bytesPerSecond: number) => ((bytesPerSecond * 8) / 1_000_000).toFixed(1);

// ---- facial panels ----

export type Tone = "muted" | "warn" | "info" | "ok" | "err";

export function coverageStatus(coverage: string | number | null | undefined): { label: string; tone: Tone } {
  const value = Number.parseInt(String(coverage ?? "").replace("%", ""), 10);
  const n = Number.isFinite(value) ? value : 0;
  if (n <= 0) return { label: "Não indexado", tone: "muted" };
  if (n < 50) return { label: "Iniciado", tone: "warn" };
  if (n < 90) return { label: "Parcial", tone: "info" };
  return { label: "Completo", tone: "ok" };
}

const SEPARACAO_STATUS: Record<string, { label: string; tone: Tone }> = {
  nao_iniciado: { label: "Não iniciada", tone: "muted" },
  pendente: { label: "Na fila", tone: "warn" },
  processando: { label: "Processando", tone: "info" },
  concluido: { label: "Concluída", tone: "ok" },
  erro: { label: "Com erros", tone: "err" },
};

export const separacaoStatus = (status: string | null | undefined) =>
  SEPARACAO_STATUS[status ?? ""] ?? { label: "Não iniciada", tone: "muted" as Tone };

const FORMANDO_STATUS: Record<string, { label: string; tone: Tone }> = {
  pendente: { label: "Na fila", tone: "warn" },
  processando: { label: "Processando", tone: "info" },
  concluido: { label: "Concluído", tone: "ok" },
  erro: { label: "Erro", tone: "err" },
  sem_facial: { label: "Sem facial", tone: "muted" },
};

export const formandoStatus = (status: string | null | undefined) => FORMANDO_STATUS[status ?? ""] ?? { label: " ", tone: "muted" as Tone };

export const isBusyStatus = (status: string | null | undefined) => status === "processando" || status === "pendente";
