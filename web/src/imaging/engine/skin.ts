// Skin retouch: a skin-likelihood mask steers smoothing, blemish and redness removal, under-eye
// lift, shine control, tone evenness and texture recovery toward two blurred copies of the image.
import type { Adjustments } from "./adjustments";
import { boxBlurMask, boxBlurRgb } from "./blur";
import { amount, clamp01, luma, smoothstep } from "./math";

/** Hue of r, g, b (0..1) as a fraction of the colour wheel (0..1). */
export function hueOf(r: number, g: number, b: number): number {
  const max = r > g ? (r > b ? r : b) : g > b ? g : b;
  const min = r < g ? (r < b ? r : b) : g < b ? g : b;
  const d = max - min;
  if (d < 0.000001) return 0;
  let h: number;
  if (max === r) h = ((g - b) / d) % 6;
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  h *= 60;
  if (h < 0) h += 360;
  return h / 360;
}

/** How likely a colour (bytes) is skin, 0..255. */
export function skinLikelihood(R: number, G: number, B: number): number {
  const r = R / 255;
  const g = G / 255;
  const b = B / 255;
  const max = r > g ? (r > b ? r : b) : g > b ? g : b;
  const min = r < g ? (r < b ? r : b) : g < b ? g : b;
  const s = max === 0 ? 0 : (max - min) / max;
  const y = luma(r, g, b);
  const u = hueOf(r, g, b);
  const hueTerm = u <= 0.16 ? 1 : u >= 0.94 ? 0.9 : 0;
  const satWindow = smoothstep(0.08, 0.18, s) * (1 - smoothstep(0.82, 0.95, s));
  const cb = 128 - 37.797 * r - 74.203 * g + 112 * b;
  const cr = 128 + 112 * r - 93.786 * g - 18.214 * b;
  const cbWindow = smoothstep(70, 92, cb) * (1 - smoothstep(140, 158, cb));
  const crWindow = smoothstep(118, 136, cr) * (1 - smoothstep(188, 206, cr));
  const lumaWindow = smoothstep(0.08, 0.18, y) * (1 - smoothstep(0.96, 1, y));
  const warm = R > 0.72 * B && G > 0.62 * B ? 1 : 0.35;
  return clamp01(Math.max(hueTerm * satWindow, cbWindow * crWindow) * lumaWindow * warm) * 255;
}

export function retouchSkin(data: Uint8ClampedArray, w: number, h: number, a: Adjustments): void {
  const smooth = amount(a.skinSmoothing);
  const blemish = amount(a.blemishRemoval);
  const eyes = amount(a.underEyeShadows);
  const even = amount(a.skinToneEvenness);
  const red = amount(a.rednessReduction);
  const shine = amount(a.shineControl);
  const texture = amount(a.textureRecovery);
  if (!(smooth || blemish || eyes || even || red || shine || texture) || w < 3 || h < 3) return;

  const n = w * h;
  const src = data.slice(0, n * 4);
  // A plain byte mask: stores truncate (a clamped array would round, so floor explicitly).
  const mask = new Uint8ClampedArray(n);
  let weight = 0;
  let wR = 0;
  let wG = 0;
  let wB = 0;
  let wY = 0;
  for (let p = 0, i = 0; p < n; p++, i += 4) {
    const R = src[i]!;
    const G = src[i + 1]!;
    const B = src[i + 2]!;
    const likelihood = skinLikelihood(R, G, B);
    mask[p] = Math.floor(likelihood);
    if (likelihood > 24) {
      const k = likelihood / 255;
      weight += k;
      wR += k * R;
      wG += k * G;
      wB += k * B;
      wY += k * luma(R / 255, G / 255, B / 255);
    }
  }
  // Too little skin: a landscape must not be smoothed because a few pixels look warm.
  if (weight < Math.max(60, 0.003 * n)) return;

  const mR = wR / weight;
  const mG = wG / weight;
  const mB = wB / weight;
  const mY = Math.max(0.08, wY / weight);

  const soft = boxBlurMask(mask, w, h, 2);
  const strength = Math.max(smooth, blemish, even, red, shine, texture);
  const radius = strength > 0.72 ? 4 : strength > 0.46 ? 3 : 2;
  const near = boxBlurRgb(src, w, h, radius);
  const far =
    blemish > 0.25 || even > 0.25 || eyes > 0.2 || red > 0.2 || shine > 0.2 ? boxBlurRgb(src, w, h, radius + 3) : near;

  for (let p = 0, i = 0; p < n; p++, i += 4) {
    const m = soft[p]! / 255;
    if (m <= 0.06) continue;
    let R = data[i]!;
    let G = data[i + 1]!;
    let B = data[i + 2]!;
    let Y = luma(R, G, B) / 255;
    const L = Math.pow(smoothstep(0.06, 0.82, m), 1.35);
    if (L <= 0.01) continue;
    const NR = near[i]!;
    const NG = near[i + 1]!;
    const NB = near[i + 2]!;
    const FR = far[i]!;
    const FG = far[i + 1]!;
    const FB = far[i + 2]!;
    const Yn = luma(NR, NG, NB) / 255;
    const Yf = luma(FR, FG, FB) / 255;
    const dN = Y - Yn;
    const dF = Y - Yf;
    const X = Math.abs(dN);
    const K = smoothstep(0.055, 0.2, X);
    const flat = 1 - K;
    let spot = 0;

    if (smooth) {
      const t = smooth * L * flat * (0.42 + 0.34 * (1 - smoothstep(0.018, 0.13, X)));
      R += (NR - R) * t;
      G += (NG - G) * t;
      B += (NB - B) * t;
      Y = luma(R, G, B) / 255;
    }
    if (blemish) {
      const e1 = (R - (G + B) / 2) / 255;
      const e2 = (FR - (FG + FB) / 2) / 255;
      const c1 = Math.abs(R - G) + Math.abs(R - B) + Math.abs(G - B);
      const c2 = Math.abs(FR - FG) + Math.abs(FR - FB) + Math.abs(FG - FB);
      const dark = smoothstep(0.025, 0.18, Yf - Y) * (1 - smoothstep(0.22, 0.42, Yf));
      const redSpot = smoothstep(0.025, 0.16, e1 - 0.55 * e2);
      const chroma = smoothstep(14, 78, c1 - c2);
      spot = Math.max(dark, redSpot, 0.72 * chroma) * (1 - 0.42 * K);
      const t = blemish * L * spot * 0.95;
      R += (FR - R) * t;
      G += (FG - G) * t;
      B += (FB - B) * t;
      Y = luma(R, G, B) / 255;
    }
    if (red) {
      const e1 = (R - (0.62 * G + 0.38 * B)) / 255;
      const e2 = (FR - (0.62 * FG + 0.38 * FB)) / 255;
      const t = red * L * smoothstep(0.025, 0.2, e1 - 0.35 * e2) * (1 - 0.3 * K) * 0.82;
      R += (Math.max(G, B) * 1.06 - R) * t;
      G += Math.max(0, e1 * 255) * t * 0.05;
      Y = luma(R, G, B) / 255;
    }
    if (eyes) {
      const depth = Math.max(mY - Y, Yf - 0.88 * Y);
      const t = eyes * L * smoothstep(0.025, 0.26, depth) * (1 - smoothstep(0.55, 0.78, Y));
      const lift = 34 * t;
      R += 0.98 * lift;
      G += 0.88 * lift;
      B += 0.68 * lift;
      const target = luma(R, G, B);
      const k = 0.22 * t;
      R += (target - R) * k;
      G += (target - G) * k;
      B += (target - B) * k;
      Y = luma(R, G, B) / 255;
    }
    if (shine) {
      const spread = Math.max(R, G, B) - Math.min(R, G, B);
      const t =
        shine *
        L *
        smoothstep(0.05, 0.23, dF) *
        smoothstep(0.54, 0.88, Y) *
        (0.46 + 0.28 * (1 - smoothstep(20, 90, spread))) *
        (1 - 0.35 * K);
      R += (FR - R) * t;
      G += (FG - G) * t;
      B += (FB - B) * t;
      Y = luma(R, G, B) / 255;
    }
    if (even) {
      const ratio = Math.max(0.25, Y / mY);
      const tR = mR * ratio;
      const tG = mG * ratio;
      const tB = mB * ratio;
      const diff = (Math.abs(R - tR) + Math.abs(G - tG) + Math.abs(B - tB)) / 255;
      const t = even * L * (0.16 + 0.34 * smoothstep(0.04, 0.34, diff + Math.abs(Y - Yf))) * (1 - 0.22 * K);
      R += (tR - R) * t;
      G += (tG - G) * t;
      B += (tB - B) * t;
    }
    if (texture || smooth) {
      const t = L * (1 - smoothstep(0.075, 0.22, X)) * (1 - 0.8 * spot) * (0.52 * texture + 0.16 * smooth);
      R += (src[i]! - NR) * t;
      G += (src[i + 1]! - NG) * t;
      B += (src[i + 2]! - NB) * t;
    }
    data[i] = R;
    data[i + 1] = G;
    data[i + 2] = B;
  }
}
