// How many upload workers a window runs, and the keep-original default of gallery drop zones. The
// values live in local storage so that the settings window and every uploading window agree.

import {
  ORIGINAL_SEM_PROCESSAMENTO_KEY,
  UPLOAD_AUTO_KEY,
  UPLOAD_CONCURRENCY_KEY,
  UPLOAD_RECOMMENDED_KEY,
} from "../lib/storageKeys";

export const MIN_WORKERS = 1;
export const MAX_WORKERS = 8;
export const ORIGINAL_SEM_PROCESSAMENTO_EVENT = "vamoli:original-sem-processamento";

export const ramTiers = [
  { label: "Até 4 GB", maxGb: 4, workers: 2 },
  { label: "4 a 8 GB", maxGb: 8, workers: 4 },
  { label: "8 a 16 GB", maxGb: 16, workers: 6 },
  { label: "Mais de 16 GB", maxGb: Infinity, workers: 8 },
] as const;

type Store = Pick<Storage, "getItem" | "setItem"> | undefined;

/** What the browser (or the native half) says about the machine and the link. */
export type MachineHints = {
  memoryGb?: number | null | undefined;
  saveData?: boolean | undefined;
  effectiveType?: string | undefined;
};

const clamp = (n: number) => Math.min(MAX_WORKERS, Math.max(MIN_WORKERS, Math.round(n)));

const read = (storage: Store, key: string): string | null => {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
};

const write = (storage: Store, key: string, value: string) => {
  try {
    storage?.setItem(key, value);
  } catch {
    // a refused write keeps the earlier setting
  }
};

const positive = (text: string | null): number | undefined => {
  const n = Number(text);
  return text !== null && text.trim() !== "" && Number.isFinite(n) && n > 0 ? n : undefined;
};

const hasSize = (gb: number | null | undefined): gb is number => typeof gb === "number" && Number.isFinite(gb) && gb > 0;

export function ramTierIndex(gb: number | null | undefined): number {
  if (!hasSize(gb)) return -1;
  return ramTiers.findIndex((t) => t.maxGb >= gb);
}

export function recommendConcurrency(gb: number | null | undefined): number {
  if (!hasSize(gb)) return 4;
  return ramTiers[ramTierIndex(gb)]!.workers;
}

export const isUploadAutoTuning = (storage: Store) => read(storage, UPLOAD_AUTO_KEY) !== "false";
export const setUploadAutoTuning = (storage: Store, on: boolean) => write(storage, UPLOAD_AUTO_KEY, String(on));
export const setRecommendedConcurrency = (storage: Store, n: number) => write(storage, UPLOAD_RECOMMENDED_KEY, String(clamp(n)));
export const setManualConcurrency = (storage: Store, n: number) => write(storage, UPLOAD_CONCURRENCY_KEY, String(clamp(n)));

/** The browser's own hints; WebKit gives none, so the native memory figure stands in for them. */
export function browserHints(nav: Navigator | undefined = globalThis.navigator): MachineHints {
  const n = nav as (Navigator & { deviceMemory?: number; connection?: { saveData?: boolean; effectiveType?: string } }) | undefined;
  return { memoryGb: n?.deviceMemory, saveData: n?.connection?.saveData, effectiveType: n?.connection?.effectiveType };
}

/** The worker count of an upload run, 1 to 8. */
export function getUploadConcurrency(storage: Store, hints: MachineHints = browserHints()): number {
  if (!isUploadAutoTuning(storage)) return clamp(positive(read(storage, UPLOAD_CONCURRENCY_KEY)) ?? MAX_WORKERS);
  let n = positive(read(storage, UPLOAD_RECOMMENDED_KEY)) ?? recommendConcurrency(hints.memoryGb);
  if (hints.saveData || hints.effectiveType === "2g" || hints.effectiveType === "slow-2g") n = 1;
  else if (hints.effectiveType === "3g") n = Math.min(n, 2);
  return clamp(n);
}

export type SystemInfoDeps = {
  isDesktopApp: boolean;
  invoke(cmd: "system_info", args: Record<string, never>): Promise<{ totalMemBytes: number; cpuCount: number }>;
};

/** Memory in GB and processors: the native figures inside the app, the browser's elsewhere. */
export async function getSystemInfo(core: SystemInfoDeps | undefined, nav: Navigator | undefined = globalThis.navigator) {
  if (core?.isDesktopApp) {
    try {
      const info = await core.invoke("system_info", {});
      return { ramGb: info.totalMemBytes ? info.totalMemBytes / 1024 ** 3 : null, cpuCount: info.cpuCount || 0 };
    } catch {
      // fall back to what the browser says
    }
  }
  const memory = (nav as (Navigator & { deviceMemory?: number }) | undefined)?.deviceMemory;
  return { ramGb: hasSize(memory) ? memory : null, cpuCount: nav?.hardwareConcurrency ?? 0 };
}

export const getOriginalSemProcessamento = (storage: Store) => read(storage, ORIGINAL_SEM_PROCESSAMENTO_KEY) === "true";

/** Stores the choice and tells the open drop zones of this window. */
export function setOriginalSemProcessamento(storage: Store, on: boolean, target: EventTarget | undefined = globalThis.window) {
  write(storage, ORIGINAL_SEM_PROCESSAMENTO_KEY, String(on));
  target?.dispatchEvent(new CustomEvent(ORIGINAL_SEM_PROCESSAMENTO_EVENT, { detail: on }));
}
