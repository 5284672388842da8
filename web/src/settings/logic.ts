// The settings window's pure rules: which tabs a window shows, the storage-use record built from
// the two services' answers, and the formatting of the panes' figures. No React, no bridge.

import { formatBytes } from "../lib/format";

export type TabId = "conta" | "aparencia" | "atividade" | "diagnostico" | "upload" | "velocidade" | "impressao" | "nas" | "sobre";

type TabSpec = { id: TabId; label: string; desktopOnly: boolean };

const TABS: readonly TabSpec[] = [
  { id: "conta", label: "Conta", desktopOnly: false },
  { id: "aparencia", label: "Aparência", desktopOnly: false },
  { id: "atividade", label: "Atividade", desktopOnly: false },
  { id: "diagnostico", label: "Diagnóstico", desktopOnly: false },
  { id: "upload", label: "Upload", desktopOnly: true },
  { id: "velocidade", label: "Teste de Velocidade", desktopOnly: true },
  { id: "impressao", label: "Impressão", desktopOnly: true },
  { id: "nas", label: "Synology (NAS)", desktopOnly: true },
  { id: "sobre", label: "Sobre", desktopOnly: false },
];

/** The tabs of a window, in their order; the desktop-only ones only inside the application. */
export const tabsFor = (desktop: boolean) => TABS.filter((t) => desktop || !t.desktopOnly).map(({ id, label }) => ({ id, label }));

export type ThemeOption = { value: "system" | "light" | "dark"; label: string; hint: string };

export const THEME_OPTIONS: readonly ThemeOption[] = [
  { value: "system", label: "Sistema", hint: "Acompanha o tema do computador" },
  { value: "light", label: "Claro", hint: "Sempre no tema claro" },
  { value: "dark", label: "Escuro", hint: "Sempre no tema escuro" },
];

export const themeLabel = (value: string) => THEME_OPTIONS.find((o) => o.value === value)?.label ?? "Sistema";

// ---- storage use ----

export type CategoryKey = "galerias" | "estudio" | "videos" | "graduellaTv";
export type CategoryUsage = { usedBytes: number; items: number; available: boolean };
export type StorageUsage = { usedBytes: number; limitBytes: number | null; categories: Record<CategoryKey, CategoryUsage> };

export const STORAGE_CARDS: readonly { key: CategoryKey; label: string; unit: string }[] = [
  { key: "galerias", label: "Galerias", unit: "fotos" },
  { key: "estudio", label: "Estúdio", unit: "arquivos" },
  { key: "videos", label: "Vídeos", unit: "vídeos" },
  { key: "graduellaTv", label: "GraduellaTv", unit: "vídeos" },
];

const num = (value: unknown) => {
  const n = Number(value ?? 0);
  return Number.isFinite(n) ? n : 0;
};

const record = (value: unknown): Record<string, unknown> =>
  typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};

/** The business API's answer and the streaming service's usage (null when it did not answer). */
export function storageUsageOf(api: unknown, streaming: unknown): StorageUsage {
  const categories = record(record(api).categories);
  const category = (raw: unknown): CategoryUsage => {
    const c = record(raw);
    return { usedBytes: num(c.used_bytes), items: num(c.items), available: c.available !== false };
  };
  const usage = streaming === null || streaming === undefined ? null : record(streaming);
  const result: Record<CategoryKey, CategoryUsage> = {
    galerias: category(categories.galerias),
    estudio: category(categories.estudio),
    videos: category(categories.videos),
    graduellaTv: usage ? { usedBytes: num(usage.totalBytes), items: num(usage.items), available: true } : { usedBytes: 0, items: 0, available: false },
  };
  const limit = record(api).limit_bytes;
  return {
    usedBytes: Object.values(result).reduce((sum, c) => sum + c.usedBytes, 0),
    limitBytes: limit === undefined || limit === null ? null : num(limit),
    categories: result,
  };
}

/** A size for the storage cards: "0 B" for nothing at all. */
export const sizeText = (bytes: number) => (bytes > 0 ? formatBytes(bytes) : "0 B");

export const countText = (items: number, unit: string) => `${items.toLocaleString("pt-BR")} ${unit}`;

// ---- activity ----

/** What the activity pane reads of an upload history entry. */
export type HistoryEntry = {
  id: string;
  fileName?: string | undefined;
  status: string;
  targetName?: string | undefined;
  error?: string | null | undefined;
  originalSize?: number | null | undefined;
  finalSize?: number | null | undefined;
  completedAt?: number | string | null | undefined;
  durationMs?: number | null | undefined;
};

/** "{n} ms" under a second, "{s} s" under a minute, else "{m} min" (one decimal). */
export function durationText(ms: number): string {
  if (ms < 1000) return `${Math.max(0, Math.round(ms))} ms`;
  if (ms < 60_000) return `${(ms / 1000).toFixed(1)} s`;
  return `${(ms / 60_000).toFixed(1)} min`;
}

export function historyFigures(entries: readonly HistoryEntry[]) {
  const done = entries.filter((e) => e.status === "success").length;
  return { total: entries.length, done, failed: entries.length - done };
}

/** "17 de dez." and "14:05" of a completion time; blanks for a missing one. */
export function completedText(at: number | string | null | undefined): { date: string; time: string } {
  const date = at === null || at === undefined || at === "" ? null : new Date(at);
  if (!date || Number.isNaN(date.getTime())) return { date: "", time: "" };
  return {
    date: date.toLocaleDateString("pt-BR", { day: "2-digit", month: "short" }),
    time: date.toLocaleTimeString("pt-BR", { hour: "2-digit", minute: "2-digit" }),
  };
}

// ---- upload tuning ----

export const MAX_WORKERS = 8;

/** A worker count as the share of the maximum that the slider shows. */
export const workersPercent = (n: number) => Math.round((n / MAX_WORKERS) * 100);

