// Loading a photo into the editor: the source (a local file as a data URL, a remote one through
// the preview cache), the oriented full-size canvas, its analysis and the three working copies.

import { analyzeImage, applyAdjustments, type Adjustments, type ImageAnalysis } from "../engine";
import { canvasToJpeg, createCanvas, decodeOriented, drawOriented, type AnyCanvas, type AnyContext2D } from "../orientation";
import { blobToDataUrl, dataUrlToBlob } from "../localImages";
import { fitWithin, type Size } from "./logic";

export type PixelCopy = Size & { pixels: Uint8ClampedArray };

export type LoadedPhoto = Size & {
  full: AnyCanvas;
  analysis: ImageAnalysis;
  fast: PixelCopy;
  hi: PixelCopy;
  hist: PixelCopy;
};

export const FAST_EDGE = 1400;
export const HI_EDGE = 3600;
export const HIST_EDGE = 640;

export const messageOf = (e: unknown, fallback: string): string => {
  if (typeof e === "string" && e) return e;
  const message = (e as { message?: unknown } | null)?.message;
  return typeof message === "string" && message ? message : fallback;
};

/** An error whose text the user reads as it stands. */
export class LoadError extends Error {}

export function context2d(canvas: AnyCanvas): AnyContext2D {
  const ctx = canvas.getContext("2d", { willReadFrequently: true }) as AnyContext2D | null;
  if (!ctx) throw new Error("Canvas indisponível.");
  return ctx;
}

function copyOf(full: AnyCanvas, size: Size, limit: number): PixelCopy {
  const fit = fitWithin(size, limit);
  const canvas = createCanvas(fit.width, fit.height);
  const ctx = context2d(canvas);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(full, 0, 0, fit.width, fit.height);
  const pixels = ctx.getImageData(0, 0, fit.width, fit.height).data;
  canvas.width = 0;
  canvas.height = 0;
  return { ...fit, pixels };
}

/** Decodes the fetched source and builds the full canvas, the analysis and the copies. */
export async function preparePhoto(src: string, fetchImpl: typeof fetch = fetch): Promise<LoadedPhoto> {
  let blob: Blob;
  let decoded: Awaited<ReturnType<typeof decodeOriented>> | null = null;
  try {
    if (src.startsWith("data:")) {
      blob = dataUrlToBlob(src);
    } else {
      const response = await fetchImpl(src);
      if (!response.ok) throw new LoadError(`HTTP ${response.status}`);
      blob = await response.blob();
    }
    decoded = await decodeOriented(blob);
  } catch (e) {
    decoded?.bitmap.close();
    throw new LoadError(messageOf(e, "Falha ao carregar a imagem."));
  }
  try {
    const size = { width: decoded.width, height: decoded.height };
    const full = createCanvas(size.width, size.height);
    const ctx = context2d(full);
    drawOriented(ctx, decoded.bitmap, size.width, size.height, decoded.pending);
    const analysis = analyzeImage(ctx.getImageData(0, 0, size.width, size.height).data);
    return {
      ...size,
      full,
      analysis,
      fast: copyOf(full, size, FAST_EDGE),
      hi: copyOf(full, size, HI_EDGE),
      hist: copyOf(full, size, HIST_EDGE),
    };
  } catch (e) {
    throw new LoadError(messageOf(e, "Não foi possível preparar a imagem."));
  } finally {
    decoded.bitmap.close();
  }
}

/** The copy's pixels with the adjustments applied (the copy itself stays untouched). */
export function adjustedPixels(copy: PixelCopy, adj: Adjustments, analysis: ImageAnalysis | null): Uint8ClampedArray {
  const pixels = new Uint8ClampedArray(copy.pixels);
  applyAdjustments(pixels, adj, analysis, copy.width, copy.height);
  return pixels;
}

/** Draws pixels into a page canvas, resizing it to them. */
export function paint(canvas: HTMLCanvasElement | null, size: Size, pixels: Uint8ClampedArray): void {
  if (!canvas) return;
  if (canvas.width !== size.width) canvas.width = size.width;
  if (canvas.height !== size.height) canvas.height = size.height;
  const ctx = canvas.getContext("2d");
  ctx?.putImageData(new ImageData(pixels as Uint8ClampedArray<ArrayBuffer>, size.width, size.height), 0, 0);
}

/** The full-resolution render as a JPEG data URL at quality 0.95. */
export async function renderFull(photo: LoadedPhoto | null, adj: Adjustments): Promise<string> {
  if (!photo) throw new Error("Imagem não carregada.");
  const source = context2d(photo.full).getImageData(0, 0, photo.width, photo.height);
  applyAdjustments(source.data, adj, photo.analysis, photo.width, photo.height);
  const out = createCanvas(photo.width, photo.height);
  try {
    context2d(out).putImageData(source, 0, 0);
    const jpeg = await canvasToJpeg(out, 0.95);
    if (!jpeg) throw new Error("Falha ao codificar o JPEG.");
    return await blobToDataUrl(jpeg);
  } finally {
    out.width = 0;
    out.height = 0;
  }
}
