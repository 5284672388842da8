// The publishing pipeline: probe the file, start a package in the streaming service, convert it
// here into HLS renditions, upload every file to its presigned address, complete the package and
// hand back its addresses. The local package is removed once packaging has succeeded, whatever
// happens after; a failure before that leaves it for a later look.

import { abortedError, ApiError } from "../shell";
import type { VideoApi } from "./api";
import type { VideoNative } from "./native";
import { LOCAL_STORAGE_REFUSED, NEEDS_APP, NO_RESOLUTION, PRESIGN_MISMATCH } from "./texts";
import type { PackageResult, RenditionSize } from "./types";

export type Fase = "analisando" | "convertendo" | "enviando" | "publicando" | "concluido";

export type LabelProgress = {
  label: string;
  bytesEnviados: number;
  bytesTotais: number;
  arquivosEnviados: number;
  arquivosTotais: number;
};

/** What the pipeline reports as it goes; the console folds these into its state. */
export type UploadEvent =
  | { tipo: "fase"; fase: Fase; etapa: string; progresso?: number | null }
  | { tipo: "escada"; labels: string[]; duracaoSegundos?: number | null; origemBytes?: number | null }
  | {
      tipo: "conversao";
      stage: string;
      stepIndex: number;
      stepTotal: number;
      percent: number;
      stagePercent: number;
      fps: number | null;
      speed: number | null;
      bitrateKbps: number | null;
    }
  | { tipo: "pacote"; renditions: RenditionSize[]; totalBytes: number; arquivos: number; duracaoSegundos: number }
  | ({ tipo: "envio"; porLabel: LabelProgress[] } & Omit<LabelProgress, "label">)
  | { tipo: "publicado"; videoId: string; playbackUrl: string | null; thumbnailUrl: string | null }
  | { tipo: "erro"; mensagem: string };

export type PipelineDeps = {
  api: Pick<VideoApi, "initVideoPackage" | "presignVideoPackage" | "completeVideoPackage">;
  native: Pick<VideoNative, "probeVideo" | "packageVideo" | "putPackageFile" | "cleanupPackage" | "logLine">;
};

export type PublishOptions = {
  sourcePath: string | null | undefined;
  file?: unknown;
  filename: string;
  title: string;
  mode: "local";
  signal: AbortSignal;
  onEvento: (event: UploadEvent) => void;
};

export type Published = { providerVideoId: string; playbackUrl: string | null; thumbnailUrl: string | null };

export const MAX_PARALLEL_UPLOADS = 4;
export const MAX_PRESIGN_BATCH = 500;

/** The presign batch size: the service's limit when it gives one, within 1..500. */
export function presignBatchSize(maxFilesPerPresign: number | null | undefined): number {
  if (typeof maxFilesPerPresign !== "number" || !Number.isFinite(maxFilesPerPresign)) return MAX_PRESIGN_BATCH;
  return Math.min(MAX_PRESIGN_BATCH, Math.max(1, Math.floor(maxFilesPerPresign)));
}

const CONTENT_TYPES: Record<string, string> = {
  m3u8: "application/vnd.apple.mpegurl",
  ts: "video/mp2t",
  m4s: "video/iso.segment",
  mp4: "video/mp4",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  png: "image/png",
  vtt: "text/vtt",
};

/** The Content-Type of a package file, by its extension in any case. */
export function contentTypeFor(path: string): string {
  const dot = path.lastIndexOf(".");
  const ext = dot < 0 ? "" : path.slice(dot + 1).toLowerCase();
  return CONTENT_TYPES[ext] ?? "application/octet-stream";
}

/**
 * A package file's local path: the folder's own separator ("\" only when the folder has no "/"),
 * without the folder's trailing separator.
 */
export function packageFilePath(dir: string, relative: string): string {
  if (dir.includes("\\") && !dir.includes("/")) return `${dir.replace(/\\+$/, "")}\\${relative.replaceAll("/", "\\")}`;
  return `${dir.replace(/\/+$/, "")}/${relative}`;
}

const firstPart = (path: string) => path.split("/")[0] ?? "";

export type UploadPackageOptions = {
  videoId: string;
  result: PackageResult;
  maxFilesPerPresign: number | null | undefined;
  signal: AbortSignal;
  onEvento: (event: UploadEvent) => void;
};

/**
 * Sends every file of the package, in presign batches one after another, at most four transfers
 * at a time. After the first failure no new transfer starts; those in flight settle before the
 * first error is thrown, so the caller's clean-up never pulls the folder from under a transfer.
 */
export async function uploadPackage(deps: PipelineDeps, options: UploadPackageOptions): Promise<void> {
  const { videoId, result, signal, onEvento } = options;
  const size = presignBatchSize(options.maxFilesPerPresign);
  const labels = result.renditions.map((r) => r.label);
  const porLabel = new Map<string, LabelProgress>(
    result.renditions.map((r) => [
      r.label,
      { label: r.label, bytesEnviados: 0, bytesTotais: r.sizeBytes, arquivosEnviados: 0, arquivosTotais: result.files.filter((f) => firstPart(f) === r.label).length },
    ]),
  );
  const total = { bytesEnviados: 0, bytesTotais: result.totalBytes, arquivosEnviados: 0, arquivosTotais: result.files.length };
  const report = () =>
    onEvento({ tipo: "envio", ...total, porLabel: labels.map((label) => ({ ...porLabel.get(label)! })) });

  for (let start = 0; start < result.files.length; start += size) {
    if (signal.aborted) throw abortedError();
    const batch = result.files.slice(start, start + size);
    const answer = await deps.api.presignVideoPackage(videoId, batch, signal);
    const queue = matchUploads(batch, answer?.uploads);
    const headers = answer?.headers ?? null;

    let failure: { error: unknown } | null = null;
    let cancelled = false;
    const worker = async () => {
      for (;;) {
        if (failure) return;
        if (signal.aborted) {
          cancelled = true;
          return;
        }
        const next = queue.shift();
        if (!next) return;
        const label = porLabel.get(firstPart(next.path));
        let sentBefore = 0;
        try {
          await deps.native.putPackageFile(next.uploadUrl, packageFilePath(result.dir, next.path), contentTypeFor(next.path), headers, (sent) => {
            const grown = sent - sentBefore;
            if (grown <= 0) return;
            sentBefore = sent;
            total.bytesEnviados += grown;
            if (label) label.bytesEnviados += grown;
            report();
          });
        } catch (error) {
          failure ??= { error };
          return;
        }
        total.arquivosEnviados += 1;
        if (label) label.arquivosEnviados += 1;
        report();
      }
    };
    await Promise.all(Array.from({ length: Math.min(MAX_PARALLEL_UPLOADS, queue.length) }, worker));
    if (failure) throw (failure as { error: unknown }).error;
    if (cancelled) throw abortedError();
  }
}

type Upload = { path: string; uploadUrl: string };

// The presign answer must name exactly the paths asked for, each once. The local file read for an
// upload is built from the path, so a path the batch did not hold (another folder, "..", a file of
// the user's) is never sent anywhere, and a missing one is an error instead of a package with a hole.
function matchUploads(batch: string[], uploads: Upload[] | null | undefined): Upload[] {
  const wanted = new Set(batch);
  const seen = new Set<string>();
  const out: Upload[] = [];
  for (const upload of Array.isArray(uploads) ? uploads : []) {
    const path = upload?.path;
    if (typeof path !== "string" || !wanted.has(path) || seen.has(path) || typeof upload.uploadUrl !== "string") {
      throw new ApiError(PRESIGN_MISMATCH, 0, "presign");
    }
    seen.add(path);
    out.push({ path, uploadUrl: upload.uploadUrl });
  }
  if (seen.size !== wanted.size) throw new ApiError(PRESIGN_MISMATCH, 0, "presign");
  return out;
}

export async function publishVideo(deps: PipelineDeps, options: PublishOptions): Promise<Published> {
  const { sourcePath, title, signal, onEvento } = options;
  if (!sourcePath) throw new Error(NEEDS_APP);

  onEvento({ tipo: "fase", fase: "analisando", etapa: "Lendo o vídeo", progresso: null });
  const probe = await deps.native.probeVideo(sourcePath);
  if (!probe.height) throw new Error(NO_RESOLUTION);

  let init;
  try {
    init = await deps.api.initVideoPackage({ title, sourceHeight: probe.height });
  } catch (error) {
    if (error instanceof ApiError && error.status === 400) throw new ApiError(LOCAL_STORAGE_REFUSED, 400, error.code);
    throw error;
  }
  if (signal.aborted) throw abortedError();
  const { videoId, recipe } = init;
  onEvento({ tipo: "escada", labels: recipe.renditions.map((r) => r.label), duracaoSegundos: probe.durationSeconds, origemBytes: probe.sizeBytes });
  onEvento({ tipo: "fase", fase: "convertendo", etapa: "Preparando a conversão", progresso: 0 });

  const result = await deps.native.packageVideo(sourcePath, videoId, recipe, (p) =>
    onEvento({
      tipo: "conversao",
      stage: p.stage,
      stepIndex: p.stepIndex,
      stepTotal: p.stepTotal,
      percent: p.percent,
      stagePercent: p.stagePercent,
      fps: p.fps,
      speed: p.speed,
      bitrateKbps: p.bitrateKbps,
    }),
  );
  onEvento({ tipo: "pacote", renditions: result.renditions, totalBytes: result.totalBytes, arquivos: result.files.length, duracaoSegundos: result.durationSeconds });

  try {
    // A cancel pressed during the conversion takes effect only now that it has returned.
    if (signal.aborted) throw abortedError();
    await uploadPackage(deps, { videoId, result, maxFilesPerPresign: init.maxFilesPerPresign, signal, onEvento });
    onEvento({ tipo: "fase", fase: "publicando", etapa: "Publicando no catálogo", progresso: 0.97 });
    const done = await deps.api.completeVideoPackage(videoId, {
      renditions: result.renditions,
      durationSeconds: result.durationSeconds,
      width: result.width,
      height: result.height,
      fps: result.fps,
    });
    const playbackUrl = done?.playbackUrl ?? null;
    const thumbnailUrl = done?.thumbnailUrl ?? null;
    deps.native.logLine("gtv:publicado", { videoId, storagePrefix: init.storagePrefix ?? null, playbackUrl, thumbnailUrl });
    onEvento({ tipo: "publicado", videoId, playbackUrl, thumbnailUrl });
    return { providerVideoId: videoId, playbackUrl, thumbnailUrl };
  } finally {
    await deps.native.cleanupPackage(result.dir);
  }
}
