// Automatic levels / white balance analysis and the histogram of the editor.
import type { ImageAnalysis } from "./adjustments";

/** Most samples the analysis reads per image (every k-th pixel keeps it under twice this). */
const SAMPLE_TARGET = 200_000;

export type Histogram = {
  r: Uint32Array;
  g: Uint32Array;
  b: Uint32Array;
  lum: Uint32Array;
  max: number;
  clipHighPct: number;
  clipLowPct: number;
  meanLum: number;
};

export function analyzeImage(data: ArrayLike<number>): ImageAnalysis {
  const n = Math.floor(data.length / 4);
  const step = Math.max(1, Math.floor(n / SAMPLE_TARGET));
  const hist = new Float64Array(256);
  let sumR = 0;
  let sumG = 0;
  let sumB = 0;
  let samples = 0;
  for (let p = 0; p < n; p += step) {
    const i = p * 4;
    const r = data[i]!;
    const g = data[i + 1]!;
    const b = data[i + 2]!;
    sumR += r;
    sumG += g;
    sumB += b;
    hist[Math.round(0.299 * r + 0.587 * g + 0.114 * b)]!++;
    samples++;
  }
  if (samples === 0) return { gainR: 1, gainG: 1, gainB: 1, black: 0, white: 1 };

  const mR = sumR / samples;
  const mG = sumG / samples;
  const mB = sumB / samples;
  const grey = (mR + mG + mB) / 3;
  const gain = (c: number) => (c < 1 ? 1 : Math.min(1.6, Math.max(0.7, grey / c)));

  const lowLimit = samples * 0.004;
  const highLimit = samples * 0.996;
  let blackBin = 0;
  let whiteBin = 255;
  let blackFound = false;
  let whiteFound = false;
  let running = 0;
  for (let bin = 0; bin < 256; bin++) {
    running += hist[bin]!;
    if (running <= lowLimit) {
      blackBin = bin;
      blackFound = true;
    }
    if (running <= highLimit) {
      whiteBin = bin;
      whiteFound = true;
    }
  }
  if (!blackFound) blackBin = 0;
  if (!whiteFound) whiteBin = 255;

  let black = blackBin / 255;
  let white = whiteBin / 255;
  if (white - black < 0.2) {
    black = Math.max(0, black - 0.1);
    white = Math.min(1, white + 0.1);
  }
  return { gainR: gain(mR), gainG: gain(mG), gainB: gain(mB), black, white };
}

export function computeHistogram(data: ArrayLike<number>): Histogram {
  const r = new Uint32Array(256);
  const g = new Uint32Array(256);
  const b = new Uint32Array(256);
  const lum = new Uint32Array(256);
  const n = Math.floor(data.length / 4);
  let high = 0;
  let low = 0;
  let sumLum = 0;
  for (let i = 0; i < n * 4; i += 4) {
    const R = data[i]!;
    const G = data[i + 1]!;
    const B = data[i + 2]!;
    r[R]!++;
    g[G]!++;
    b[B]!++;
    const f = (299 * R + 587 * G + 114 * B) / 1000;
    lum[Math.min(255, Math.max(0, Math.round(f)))]!++;
    sumLum += f;
    if (R >= 254 && G >= 254 && B >= 254) high++;
    else if (R <= 1 && G <= 1 && B <= 1) low++;
  }
  let max = 1;
  for (const h of [r, g, b, lum]) for (let bin = 1; bin < 255; bin++) if (h[bin]! > max) max = h[bin]!;
  return {
    r,
    g,
    b,
    lum,
    max,
    clipHighPct: n ? (high / n) * 100 : 0,
    clipLowPct: n ? (low / n) * 100 : 0,
    meanLum: n ? sumLum / n : 0,
  };
}
