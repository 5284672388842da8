// The image benchmark: how fast this computer prepares a large photo for upload. A synthetic
// 24-megapixel JPEG goes once through the full preparation (decode with its orientation, fit,
// encode) to warm up, then four times, two at a time, on the clock. The gallery road only reads
// a JPEG's header; timing that would say nothing of the work a photo that needs preparing costs.

import { reencodeForGallery, type ImageBackend } from "../../uploads";
import { abortError } from "./engine";

export const BENCH_WIDTH = 6000;
export const BENCH_HEIGHT = 4000;
export const BENCH_MEGAPIXELS = 24;
export const BENCH_QUALITY = 0.95;
export const BENCH_RUNS = 4;
export const BENCH_PARALLEL = 2;
const TILE = 512;

export type BenchmarkPhase = "preparando" | "aquecendo" | "medindo";
export type BenchmarkProgress = { ratio: number; phase: BenchmarkPhase; feitas: number; total: number };
export type BenchmarkResult = {
  msPorFoto: number;
  fotosPorMin: number;
  megapixelsPorSeg: number;
  tamanhoMedioMb: number;
  nucleos: number | null;
};

export type BenchmarkDeps = {
  /** The preparation timed; answers the prepared file's size. By default the full one. */
  prepare?(file: File): Promise<{ finalSize: number }>;
  /** The decoder and canvases of the default preparation. */
  images?: ImageBackend;
  makeTestImage?: () => Promise<File>;
  now?: () => number;
  cores?: number | null;
};

export const cancelled = () => abortError();

const shrink = (canvas: HTMLCanvasElement) => {
  canvas.width = 0;
  canvas.height = 0;
};

/** The 6000 x 4000 test photo: a gradient under a random 512 px tile at 55 %, JPEG at 0.95. */
export async function makeBenchmarkImage(doc: Document = document): Promise<File> {
  const tile = doc.createElement("canvas");
  const canvas = doc.createElement("canvas");
  try {
    tile.width = TILE;
    tile.height = TILE;
    const tctx = tile.getContext("2d");
    canvas.width = BENCH_WIDTH;
    canvas.height = BENCH_HEIGHT;
    const ctx = canvas.getContext("2d");
    if (!tctx || !ctx) throw new Error("Canvas indisponível");
    const pixels = tctx.createImageData(TILE, TILE);
    const random = new Uint8Array(65_536);
    crypto.getRandomValues(random);
    for (let i = 0; i < pixels.data.length; i++) pixels.data[i] = random[i % random.length]!;
    tctx.putImageData(pixels, 0, 0);

    const gradient = ctx.createLinearGradient(0, 0, BENCH_WIDTH, BENCH_HEIGHT);
    gradient.addColorStop(0, "#1d4ed8");
    gradient.addColorStop(0.5, "#f59e0b");
    gradient.addColorStop(1, "#0f172a");
    ctx.fillStyle = gradient;
    ctx.fillRect(0, 0, BENCH_WIDTH, BENCH_HEIGHT);
    ctx.globalAlpha = 0.55;
    for (let y = 0; y < BENCH_HEIGHT; y += TILE) for (let x = 0; x < BENCH_WIDTH; x += TILE) ctx.drawImage(tile, x, y);
    ctx.globalAlpha = 1;
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/jpeg", BENCH_QUALITY));
    if (!blob) throw new Error("Não foi possível gerar a imagem de teste");
    return new File([blob], "benchmark.jpg", { type: "image/jpeg" });
  } finally {
    // A 6000 x 4000 canvas holds 96 MB of pixels until it is shrunk.
    shrink(tile);
    shrink(canvas);
  }
}

export async function benchmarkImagePrep(
  deps: BenchmarkDeps,
  onProgress: (progress: BenchmarkProgress) => void,
  signal: AbortSignal,
): Promise<BenchmarkResult> {
  const now = deps.now ?? (() => performance.now());
  const prepare = deps.prepare ?? ((file: File) => reencodeForGallery(file, deps.images));
  onProgress({ ratio: 0, phase: "preparando", feitas: 0, total: BENCH_RUNS });
  const file = await (deps.makeTestImage ?? (() => makeBenchmarkImage()))();
  if (signal.aborted) throw cancelled();

  onProgress({ ratio: 0.15, phase: "aquecendo", feitas: 0, total: BENCH_RUNS });
  await prepare(file);
  if (signal.aborted) throw cancelled();

  const start = now();
  let started = 0;
  let done = 0;
  let bytes = 0;
  const worker = async () => {
    while (started < BENCH_RUNS && !signal.aborted) {
      started++;
      const prepared = await prepare(file);
      bytes += prepared.finalSize;
      done++;
      onProgress({ ratio: 0.15 + (done / BENCH_RUNS) * 0.85, phase: "medindo", feitas: done, total: BENCH_RUNS });
    }
  };
  await Promise.all(Array.from({ length: BENCH_PARALLEL }, worker));
  if (signal.aborted) throw cancelled();
  const elapsed = now() - start;
  if (done === 0 || !(elapsed > 0)) throw new Error("Não foi possível medir o processamento das imagens.");
  const msPorFoto = elapsed / done;
  return {
    msPorFoto,
    fotosPorMin: 60_000 / msPorFoto,
    megapixelsPorSeg: (BENCH_MEGAPIXELS * done) / (elapsed / 1000),
    tamanhoMedioMb: bytes / done / 1_048_576,
    nucleos: deps.cores ?? null,
  };
}
