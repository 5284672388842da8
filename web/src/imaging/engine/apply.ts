// The developer: colour and tone per pixel, then skin retouch, sharpening and grain.
// The page and the rendering worker both run this module, so their pixels are identical.
import { normalizeAdjustments, type AdjustmentsInput, type ImageAnalysis } from "./adjustments";
import { retouchSkin } from "./skin";

/** Four-neighbour sharpening (positive) or softening (negative); border pixels stay. */
export function sharpenImage(data: Uint8ClampedArray, w: number, h: number, strength: number): void {
  if (!strength || w < 3 || h < 3) return;
  const src = data.slice();
  const row = w * 4;
  const k = Math.abs(strength);
  for (let y = 1; y < h - 1; y++) {
    for (let x = 1, i = y * row + 4; x < w - 1; x++, i += 4) {
      for (let c = i; c < i + 3; c++) {
        const v = src[c]!;
        const around = src[c - row]! + src[c + row]! + src[c - 4]! + src[c + 4]!;
        data[c] = strength > 0 ? v + k * (4 * v - around) : v + k * ((around + v) / 5 - v);
      }
    }
  }
}

/**
 * Golden-ratio hash of a byte offset: the grain pattern depends only on the offset, so it is fixed
 * for a given size. Math.imul keeps the product exact modulo 2^32; a plain multiplication loses
 * low bits once (i + 1) × 2654435761 passes 2^53, about 3.4 MB into the data.
 */
export const grainHash = (offset: number) => Math.imul(offset + 1, 2654435761 | 0) >>> 0;

export function addGrain(data: Uint8ClampedArray, grain: number): void {
  const amp = (grain / 100) * 46;
  for (let i = 0; i < data.length; i += 4) {
    const noise = (grainHash(i) / 4294967295 - 0.5) * 2 * amp;
    data[i] = data[i]! + noise;
    data[i + 1] = data[i + 1]! + noise;
    data[i + 2] = data[i + 2]! + noise;
  }
}

export function applyAdjustments(
  data: Uint8ClampedArray,
  adjustments: AdjustmentsInput | null | undefined,
  analysis: ImageAnalysis | null | undefined,
  width = 0,
  height = 0,
): void {
  const a = normalizeAdjustments(adjustments);
  const autoL = a.autoLevels && !!analysis;
  const autoC = a.autoColor && !!analysis;
  const gR = autoC ? analysis!.gainR : 1;
  const gG = autoC ? analysis!.gainG : 1;
  const gB = autoC ? analysis!.gainB : 1;
  const lo = autoL ? analysis!.black : 0;
  const scale = autoL ? 1 / Math.max(0.001, analysis!.white - analysis!.black) : 1;
  const E = Math.pow(2, a.exposure / 100);
  const k = 1 + a.contrast / 100;
  const s = 1 + a.saturation / 100;
  const vib = a.vibrance / 100;
  const tempShift = (a.temperature / 100) * 0.12;
  const tintShift = (a.tint / 100) * 0.1;
  const sh = a.shadows / 100;
  const hi = a.highlights / 100;
  const bl = a.blacks / 100;
  const wh = a.whites / 100;
  const cl = a.clarity / 100;
  const vg = a.vignette / 100;
  const tone = sh !== 0 || hi !== 0 || bl !== 0 || wh !== 0;
  const vignette = vg !== 0 && width > 0 && height > 0;
  const cx = (width - 1) / 2;
  const cy = (height - 1) / 2;
  const reach = Math.max(0.000001, Math.hypot(cx, cy));
  const rAdd = tempShift + tintShift * 0.5;
  const bSub = tempShift - tintShift * 0.5;

  // Gains, levels, exposure and white balance act on each channel alone: a table per channel
  // holds the very same arithmetic for each of the 256 inputs, so the pixel loop only looks it up.
  const lutR = new Float64Array(256);
  const lutG = new Float64Array(256);
  const lutB = new Float64Array(256);
  for (let v = 0; v < 256; v++) {
    lutR[v] = ((v / 255) * gR - lo) * scale * E + rAdd;
    lutG[v] = ((v / 255) * gG - lo) * scale * E - tintShift;
    lutB[v] = ((v / 255) * gB - lo) * scale * E - bSub;
  }
  const n = data.length >> 2;
  if (!tone && cl === 0 && s === 1 && vib === 0 && !vignette) {
    // Nothing mixes the channels: the whole colour pass is a byte-to-byte table.
    const outR = new Uint8ClampedArray(256);
    const outG = new Uint8ClampedArray(256);
    const outB = new Uint8ClampedArray(256);
    const store = (lut: Float64Array, out: Uint8ClampedArray) => {
      for (let v = 0; v < 256; v++) {
        let c = lut[v]!;
        if (k !== 1) c = (c - 0.5) * k + 0.5;
        out[v] = (c < 0 ? 0 : c > 1 ? 1 : c) * 255;
      }
    };
    store(lutR, outR);
    store(lutG, outG);
    store(lutB, outB);
    for (let i = 0; i < n * 4; i += 4) {
      data[i] = outR[data[i]!]!;
      data[i + 1] = outG[data[i + 1]!]!;
      data[i + 2] = outB[data[i + 2]!]!;
    }
  } else {
    for (let i = 0, x = 0, y = 0; i < n * 4; i += 4) {
      let r = lutR[data[i]!]!;
      let g = lutG[data[i + 1]!]!;
      let b = lutB[data[i + 2]!]!;
      if (tone) {
        let L = 0.299 * r + 0.587 * g + 0.114 * b;
        L = L < 0 ? 0 : L > 1 ? 1 : L;
        const d = 1 - L;
        const d2 = d * d;
        const L2 = L * L;
        const q = sh * 0.5 * d2 + hi * 0.5 * L2 + bl * 0.5 * d2 * d2 + wh * 0.5 * L2 * L2;
        r += q;
        g += q;
        b += q;
      }
      if (k !== 1) {
        r = (r - 0.5) * k + 0.5;
        g = (g - 0.5) * k + 0.5;
        b = (b - 0.5) * k + 0.5;
      }
      if (cl !== 0) {
        let L = 0.299 * r + 0.587 * g + 0.114 * b;
        L = L < 0 ? 0 : L > 1 ? 1 : L;
        const f = 1 + cl * 0.5 * (1 - Math.abs(2 * L - 1));
        r = 0.5 + (r - 0.5) * f;
        g = 0.5 + (g - 0.5) * f;
        b = 0.5 + (b - 0.5) * f;
      }
      if (s !== 1) {
        const L = 0.299 * r + 0.587 * g + 0.114 * b;
        r = L + (r - L) * s;
        g = L + (g - L) * s;
        b = L + (b - L) * s;
      }
      if (vib !== 0) {
        const L = 0.299 * r + 0.587 * g + 0.114 * b;
        const spread = Math.max(r, g, b) - Math.min(r, g, b);
        const f = 1 + vib * (1 - spread);
        r = L + (r - L) * f;
        g = L + (g - L) * f;
        b = L + (b - L) * f;
      }
      if (vignette) {
        const dx = x - cx;
        const dy = y - cy;
        // sqrt rather than Math.hypot: hypot guards against overflow that pixel offsets never reach,
        // and costs several times more per pixel.
        const z = Math.sqrt(dx * dx + dy * dy) / reach;
        const f = 1 + vg * z * z;
        r *= f;
        g *= f;
        b *= f;
      }
      // The clamped array rounds half to even on store, as the stored bytes must.
      data[i] = (r < 0 ? 0 : r > 1 ? 1 : r) * 255;
      data[i + 1] = (g < 0 ? 0 : g > 1 ? 1 : g) * 255;
      data[i + 2] = (b < 0 ? 0 : b > 1 ? 1 : b) * 255;
      if (++x === width) {
        x = 0;
        y++;
      }
    }
  }

  retouchSkin(data, width, height, a);
  if (a.sharpness !== 0) sharpenImage(data, width, height, (a.sharpness / 100) * 0.8);
  if (a.grain > 0) addGrain(data, a.grain);
}
