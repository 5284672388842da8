// The optimiser screen's rules: profiles, destinations and output paths, the queue, the totals,
// the sizes as shown and the three workers that share one queue. No React, no bridge.

export type ProfileKey = "maxima" | "alta" | "media";
export type DestinationKey = "suffix" | "folder" | "overwrite";

export type Profile = { key: ProfileKey; label: string; hint: string; ssimTarget: number; minQuality: number; maxQuality: number };

// The hints are the system's own texts, run together as they stand.
export const PROFILES: readonly Profile[] = [
  { key: "maxima", label: "Máxima", hint: "Praticamente sem perda visívelmenor economia", ssimTarget: 0.995, minQuality: 60, maxQuality: 95 },
  { key: "alta", label: "Alta", hint: "Recomendado — ótimo equilíbrio qualidade × tamanho", ssimTarget: 0.99, minQuality: 50, maxQuality: 92 },
  { key: "media", label: "Média", hint: "Máxima economiaideal para web/pré-visualização", ssimTarget: 0.98, minQuality: 40, maxQuality: 90 },
];

export const profileOf = (key: string): Profile => PROFILES.find((p) => p.key === key) ?? PROFILES[1]!;

export const DESTINATIONS: readonly { key: DestinationKey; label: string; hint: string }[] = [
  { key: "suffix", label: "Ao lado", hint: "Grava na mesma pasta, com _otim antes da extensão" },
  { key: "folder", label: "Outra pasta", hint: "Grava numa pasta escolhida, mantendo o nome do arquivo" },
  { key: "overwrite", label: "Substituir", hint: "Grava por cima do arquivo original — não dá para voltar atrás" },
];

export type OptimizeResult = {
  originalSize: number;
  newSize: number;
  qualityUsed: number;
  ssim: number;
  savedBytes: number;
  savedPct: number;
  skipped: boolean;
  outputPath: string;
  width: number;
  height: number;
};

export type ItemStatus = "pending" | "processing" | "done" | "skipped" | "error";
export type QueueItem = { id: string; path: string; name: string; status: ItemStatus; result?: OptimizeResult | undefined; error?: string | undefined };

const separatorOf = (path: string) => (path.includes("\\") ? "\\" : "/");

function splitPath(path: string): { dir: string; name: string } {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut >= 0 ? { dir: path.slice(0, cut), name: path.slice(cut + 1) } : { dir: "", name: path };
}

/** Where an item's optimised file goes. */
export function outputPathFor(input: string, destination: DestinationKey, folder: string): string {
  const { dir, name } = splitPath(input);
  if (destination === "overwrite") return input;
  if (destination === "folder") {
    const base = folder.replace(/[\\/]+$/, "");
    return `${base}${separatorOf(folder)}${name}`;
  }
  // The stem ends at the last dot that is not the first character.
  const dot = name.lastIndexOf(".");
  const [stem, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
  const out = `${stem}_otim${ext}`;
  return dir || input.startsWith(separatorOf(input)) ? `${dir}${separatorOf(input)}${out}` : out;
}

export const isJpegName = (name: string) => /\.jpe?g$/i.test(name);

/** New JPEG paths appended as pending items; paths already queued are skipped. */
export function addToQueue(queue: readonly QueueItem[], photos: readonly { path: string; name: string }[]) {
  const known = new Set(queue.map((i) => i.id));
  const added: QueueItem[] = [];
  let ignored = 0;
  for (const photo of photos) {
    if (!isJpegName(photo.name)) {
      ignored += 1;
      continue;
    }
    if (known.has(photo.path)) continue;
    known.add(photo.path);
    added.push({ id: photo.path, path: photo.path, name: photo.name, status: "pending" });
  }
  return { queue: [...queue, ...added], ignored };
}

export const ignoredText = (n: number) => `${n} arquivo(s) ignorado(s) — só JPEG é otimizado.`;

export function totals(items: readonly QueueItem[]) {
  let original = 0;
  let optimized = 0;
  let done = 0;
  let skipped = 0;
  let failed = 0;
  for (const item of items) {
    if (item.result) {
      original += item.result.originalSize;
      optimized += item.result.newSize;
    }
    if (item.status === "done") done += 1;
    else if (item.status === "skipped") skipped += 1;
    else if (item.status === "error") failed += 1;
  }
  const saved = original - optimized;
  const processed = done + skipped + failed;
  return {
    original,
    optimized,
    saved,
    savedPct: original > 0 ? (saved / original) * 100 : 0,
    done,
    skipped,
    failed,
    processed,
    progressPct: items.length > 0 ? (processed / items.length) * 100 : 0,
  };
}

/** "{} B" below 1024 bytes, "{} KB" below 1 MiB, else "{} MB" with one decimal. */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(0)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** The line under an item's name. */
export function itemLine(item: QueueItem): string {
  const r = item.result;
  if (r) {
    const mark = item.status === "skipped" ? " · já otimizada" : ` −${r.savedPct.toFixed(0)}%`;
    return `${formatSize(r.originalSize)} → ${formatSize(r.newSize)}${mark} · q${r.qualityUsed} · ${r.width}×${r.height}`;
  }
  if (item.status === "error") return item.error ?? "";
  if (item.status === "processing") return "Otimizando…";
  return "Na fila";
}

export const newJobId = (itemId: string, now = Date.now(), random = Math.random()) =>
  `${now}-${itemId}-${random.toString(36).slice(2)}`;

/**
 * Runs `work` over the items with `workers` loops sharing one index; a loop stops when the items
 * run out or `stopped()` says so. Resolves when every loop has stopped.
 */
export async function runShared<T>(items: readonly T[], workers: number, work: (item: T) => Promise<void>, stopped: () => boolean) {
  let next = 0;
  const loop = async () => {
    while (!stopped() && next < items.length) {
      const item = items[next++]!;
      await work(item);
    }
  };
  await Promise.all(Array.from({ length: workers }, loop));
}

/**
 * The run's output paths; an item whose output another item of the run already takes gets an
 * error instead of overwriting it, and `intoSources` tells whether some output is its own input.
 */
export function planOutputs(items: readonly QueueItem[], destination: DestinationKey, folder: string) {
  const outputs = new Map<string, string>();
  const clashes = new Map<string, string>();
  const taken = new Set<string>();
  let intoSources = false;
  for (const item of items) {
    const out = outputPathFor(item.path, destination, folder);
    if (taken.has(out)) {
      clashes.set(item.id, `Outra foto da fila já grava em ${out}.`);
      continue;
    }
    taken.add(out);
    outputs.set(item.id, out);
    if (out === item.path) intoSources = true;
  }
  return { outputs, clashes, intoSources };
}
