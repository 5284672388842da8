// Matching the selected photos with their originals: by file-name stem (case and extension
// ignored, a trailing "_original" dropped), camera-RAW before JPEG, local folders before the NAS,
// and the copy in the platform's object storage last.

import type { EsteiraFoto } from "./state";

/** One file found by a stem search (local or NAS), as the native walks answer it. */
export type ImageMatch = { path: string; stem: string; ext?: string; isRaw: boolean; size?: number };

export const STEM_SEARCH_DEPTH = 6;
export const STEM_SEARCH_GIVE_UP_MS = 120_000;
export const STEM_SEARCH_TOO_LONG = "A busca nas pastas demorou demais. Verifique se o volume está acessível.";

export function stemOf(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  const bare = (dot >= 0 ? fileName.slice(0, dot) : fileName).toLowerCase();
  return bare.endsWith("_original") ? bare.slice(0, -"_original".length) : bare;
}

/** The matches of one photo's stem: the stem itself, or the stem followed by "_original". */
export const matchesOf = (stem: string, list: readonly ImageMatch[]): ImageMatch[] =>
  list.filter((m) => m.stem === stem || m.stem === `${stem}_original`);

export type MatchDeps = {
  isDesktopApp: boolean;
  findImagesByStems(dirs: string[], stems: string[], maxDepth: number): Promise<ImageMatch[]>;
  /** Null when the NAS is not connected. */
  synoFindByStems: ((stems: string[]) => Promise<ImageMatch[]>) | null;
  /** Timers, replaceable in tests. */
  setTimeout?: (fn: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
};

export async function findLocalOriginals(deps: MatchDeps, folders: readonly string[], stems: readonly string[]): Promise<ImageMatch[]> {
  if (!deps.isDesktopApp || folders.length === 0 || stems.length === 0) return [];
  const set = deps.setTimeout ?? ((fn, ms) => globalThis.setTimeout(fn, ms));
  const clear = deps.clearTimeout ?? ((h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>));
  let timer: unknown;
  const tooLong = new Promise<never>((_, reject) => {
    timer = set(() => reject(new Error(STEM_SEARCH_TOO_LONG)), STEM_SEARCH_GIVE_UP_MS);
  });
  try {
    return await Promise.race([deps.findImagesByStems([...folders], [...stems], STEM_SEARCH_DEPTH), tooLong]);
  } finally {
    clear(timer);
  }
}

type Source = EsteiraFoto["fonte"];

function sourceFrom(photo: EsteiraFoto, local: ImageMatch[], nas: ImageMatch[]): Source {
  const withCandidates = (source: Source, list: ImageMatch[]): Source =>
    list.length > 1 ? { ...source, candidatos: list.map((m) => m.path) } : source;
  if (local.length > 0) {
    const raw = local.find((m) => m.isRaw);
    const chosen = raw ?? local[0]!;
    return withCandidates({ tipo: raw ? "raw-local" : "jpeg-local", localPath: chosen.path }, local);
  }
  if (nas.length > 0) {
    const chosen = nas.find((m) => m.isRaw) ?? nas[0]!;
    return withCandidates({ tipo: chosen.isRaw ? "raw-local" : "jpeg-local", syno: { path: chosen.path, isRaw: chosen.isRaw } }, nas);
  }
  return { tipo: photo.urlOriginal ? "s3" : "nao-encontrada" };
}

/** Finds every photo's original and answers the photos with their sources. */
export async function matchOriginals(deps: MatchDeps, photos: readonly EsteiraFoto[], folders: readonly string[]): Promise<EsteiraFoto[]> {
  const stems = [...new Set(photos.map((p) => stemOf(p.nomeArquivo)))];
  const local = folders.length > 0 ? await findLocalOriginals(deps, folders, stems) : [];
  const unmatched = stems.filter((stem) => matchesOf(stem, local).length === 0);
  const nas = deps.synoFindByStems && unmatched.length > 0 ? await deps.synoFindByStems(unmatched) : [];
  return photos.map((photo) => {
    const stem = stemOf(photo.nomeArquivo);
    return { ...photo, fonte: sourceFrom(photo, matchesOf(stem, local), matchesOf(stem, nas)) };
  });
}

export const SOURCE_LABELS: Readonly<Record<string, string>> = {
  "raw-local": "RAW",
  "jpeg-local": "Local",
  s3: "Nuvem",
};
export const sourceLabel = (tipo: string): string => SOURCE_LABELS[tipo] ?? "Não encontrada";

// Camera-RAW files, by extension (the native walks use the same list).
const RAW_EXTENSIONS = new Set(["dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "srw", "raf", "rw2", "rwl",
  "orf", "pef", "mrw", "dcr", "kdc", "x3f", "erf", "mef", "mos", "iiq", "3fr", "fff"]);
export const isRawPath = (path: string): boolean => {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  const dot = name.lastIndexOf(".");
  return dot >= 0 && RAW_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
};
