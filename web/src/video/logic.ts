// Pure rules of the video screens: which cards poll the streaming service and what a poll writes
// back, the category order after a move, the summary line, the detail form and its dirty check,
// category looks, and the opener's address check.

import { asFlag } from "./api";
import { formatClock } from "./probe";
import type { CategoryRecord, StreamingVideo, StreamingVideoStatus, VideoRecord } from "./types";

/** Videos made here whose streaming side may still change: still processing, or without an address. */
export function needsPolling(video: VideoRecord): boolean {
  return (
    video.provider === "graduellatv" &&
    !!video.provider_video_id &&
    video.status !== "falha" &&
    (video.status === "processando" || !video.video_hls_url)
  );
}

/**
 * The catalogue update that a READY status asks for: only the values the streaming service gave,
 * and the cover only when the record has none of its own.
 */
export function readyUpdate(video: VideoRecord, status: StreamingVideoStatus, info: StreamingVideo | null): Record<string, unknown> {
  const update: Record<string, unknown> = {};
  const playback = info?.playbackUrl || status.playbackUrl || null;
  if (playback) {
    update.video_url = playback;
    update.video_hls_url = playback;
  }
  if (typeof info?.durationSeconds === "number") update.duracao_segundos = info.durationSeconds;
  if (typeof info?.height === "number" && info.height > 0) update.qualidade = `${info.height}p`;
  update.status = "ativo";
  const thumb = info?.thumbnailUrl || status.thumbnailUrl || null;
  if (thumb && !video.thumbnail_landscape_url) update.thumbnail_landscape_url = thumb;
  return update;
}

/** A duration for a card or the facts: the server's text, else h:mm:ss or m:ss; "" for none. */
export function durationText(video: Pick<VideoRecord, "duracao_formatada" | "duracao_segundos">): string {
  if (video.duracao_formatada) return video.duracao_formatada;
  const seconds = Number(video.duracao_segundos ?? 0);
  if (!(seconds > 0)) return "";
  const total = Math.floor(seconds);
  const h = Math.floor(total / 3600);
  const m = String(Math.floor((total % 3600) / 60)).padStart(2, "0");
  const s = String(total % 60).padStart(2, "0");
  return h > 0 ? `${h}:${m}:${s}` : `${m}:${s}`;
}

export { formatClock };

/** The list badge of a video; `progress` is the last polled percentage, when known. */
export function statusBadge(video: VideoRecord, progress?: number | null): { label: string; tone: string } {
  switch (video.status) {
    case "processando":
      return { label: typeof progress === "number" ? `Processando ${Math.round(progress)}%` : "Processando", tone: "processando" };
    case "falha":
      return { label: "Falha", tone: "falha" };
    case "ativo":
      return asFlag(video.is_publica) ? { label: "Publicado", tone: "publicado" } : { label: "Oculto", tone: "oculto" };
    default:
      return { label: "Rascunho", tone: "rascunho" };
  }
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** "{n} categoria(s) · {v} vínculo(s)" plus " · {h} oculta(s)" when some are hidden. */
export function categorySummary(categorias: CategoryRecord[]): string {
  const links = categorias.reduce((sum, c) => sum + Number(c.total_videos ?? 0), 0);
  const hidden = categorias.filter((c) => !asFlag(c.ativo ?? true)).length;
  const text = `${plural(categorias.length, "categoria")} · ${plural(links, "vínculo")}`;
  return hidden > 0 ? `${text} · ${plural(hidden, "oculta")}` : text;
}

export const videoCountText = (n: number) => plural(n, "vídeo");

export function matchesCategory(c: CategoryRecord, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (!needle) return true;
  return [c.nome, c.slug, c.descricao, c.turma_nome].some((v) => typeof v === "string" && v.toLowerCase().includes(needle));
}

/**
 * Swaps a category with its neighbour and numbers every one by position from 0. Gives the new list
 * and the updates for exactly the categories whose `ordem` changed.
 */
export function moveCategory(list: CategoryRecord[], index: number, delta: -1 | 1) {
  const target = index + delta;
  if (index < 0 || index >= list.length || target < 0 || target >= list.length) return { list, updates: [] };
  const next = [...list];
  [next[index], next[target]] = [next[target]!, next[index]!];
  const updates: { id: number; ordem: number }[] = [];
  const renumbered = next.map((c, ordem) => {
    if (c.ordem !== ordem) updates.push({ id: c.id, ordem });
    return c.ordem === ordem ? c : { ...c, ordem };
  });
  return { list: renumbered, updates };
}

// ---- categories' looks ----

export const CATEGORY_ICONS = [
  { name: "video", label: "Vídeo", icon: "Video" },
  { name: "movie", label: "Filme", icon: "Cards" },
  { name: "photo", label: "Foto", icon: "Image" },
  { name: "school", label: "Graduella", icon: "Graduated" },
  { name: "star", label: "Destaque", icon: "Star" },
  { name: "flame", label: "Em alta", icon: "Fire" },
  { name: "users", label: "Turma", icon: "users" },
  { name: "calendar-event", label: "Evento", icon: "Calendar" },
] as const;

export const DEFAULT_CATEGORY_ICON = "Activity";

/** The drawing behind a stored icon name; the default one for a name outside the list. */
export function categoryIcon(name: string | null | undefined): string {
  const trimmed = (name ?? "").trim();
  return CATEGORY_ICONS.find((i) => i.name === trimmed)?.icon ?? DEFAULT_CATEGORY_ICON;
}

export const CATEGORY_PALETTES: readonly (readonly [string, string])[] = [
  ["#ea580c", "#f97316"],
  ["#2563eb", "#38bdf8"],
  ["#7c3aed", "#c084fc"],
  ["#059669", "#34d399"],
  ["#db2777", "#fb7185"],
  ["#0f172a", "#475569"],
];

export function categoryGradient(c: Pick<CategoryRecord, "gradient"> | null | undefined): [string, string] {
  const g = Array.isArray(c?.gradient) ? c.gradient : [];
  return [g[0] || "#ea580c", g[1] || "#f97316"];
}

// ---- the detail form ----

export type VideoForm = {
  titulo: string;
  subtitulo: string;
  descricao: string;
  classificacao: string;
  dataEvento: string;
  isPublica: boolean;
  isDestaque: boolean;
  catIds: number[];
  turmaId: number | null;
  turmaNome: string | null;
};

export function videoForm(v: VideoRecord): VideoForm {
  return {
    titulo: v.titulo ?? "",
    subtitulo: v.subtitulo ?? "",
    descricao: v.descricao ?? "",
    classificacao: v.classificacao_etaria ?? "",
    dataEvento: (v.data_evento ?? "").slice(0, 10),
    isPublica: asFlag(v.is_publica),
    isDestaque: asFlag(v.is_destaque),
    catIds: [...(v.categoria_ids ?? [])].sort((a, b) => a - b),
    turmaId: v.codigo_turma_id ?? null,
    turmaNome: v.turma_nome ?? null,
  };
}

/** Forms compare as JSON with the category ids sorted: picking chips in another order changes nothing. */
export const sameForm = (a: VideoForm, b: VideoForm) =>
  JSON.stringify({ ...a, catIds: [...a.catIds].sort((x, y) => x - y) }) ===
  JSON.stringify({ ...b, catIds: [...b.catIds].sort((x, y) => x - y) });

export function videoSaveBody(form: VideoForm): Record<string, unknown> {
  return {
    titulo: form.titulo.trim(),
    subtitulo: form.subtitulo.trim() || null,
    descricao: form.descricao,
    classificacao_etaria: form.classificacao || null,
    data_evento: form.dataEvento || null,
    is_publica: form.isPublica,
    is_destaque: form.isDestaque,
    categoria_ids: form.catIds,
    codigo_turma_id: form.turmaId,
    turma_nome: form.turmaNome,
  };
}

/** Addresses from a server reach the system opener only when they are web addresses. */
export function isWebUrl(url: string | null | undefined): url is string {
  if (!url) return false;
  try {
    const { protocol } = new URL(url);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}
