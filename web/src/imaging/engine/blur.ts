// Separable box blurs as running sums, so their cost does not depend on the radius. Positions
// outside the image take the nearest edge pixel. Colour and mask share one monomorphic routine
// over clamped byte arrays (mixing array kinds in one routine makes every access slow); the mask
// truncates explicitly, which a clamped array would otherwise round.

/** Blurs `lines` lines of `len` samples (`step` apart, lines `lineStart` apart), `channels` each. */
function blurLines(
  src: Uint8ClampedArray,
  dst: Uint8ClampedArray,
  lines: number,
  lineStart: number,
  len: number,
  step: number,
  channels: number,
  radius: number,
  truncate: boolean,
): void {
  if (len <= 0) return;
  const width = 2 * radius + 1;
  const last = len - 1;
  for (let line = 0; line < lines; line++) {
    const base = line * lineStart;
    for (let c = 0; c < channels; c++) {
      const o = base + c;
      let sum = (radius + 1) * src[o]!;
      for (let j = 1; j <= radius; j++) sum += src[o + (j < last ? j : last) * step]!;
      for (let x = 0; x < len; x++) {
        dst[o + x * step] = truncate ? Math.floor(sum / width) : sum / width;
        const add = x + radius + 1;
        const sub = x - radius;
        sum += src[o + (add < last ? add : last) * step]! - src[o + (sub > 0 ? sub : 0) * step]!;
      }
    }
  }
}

/** Box blur of the colour channels of RGBA data; each pass rounds into a clamped byte array. */
export function boxBlurRgb(data: Uint8ClampedArray, w: number, h: number, radius: number): Uint8ClampedArray {
  const tmp = new Uint8ClampedArray(data.length);
  const out = new Uint8ClampedArray(data.length);
  blurLines(data, tmp, h, w * 4, w, 4, 3, radius, false);
  blurLines(tmp, out, w, 4, h, w * 4, 3, radius, false);
  for (let i = 3; i < data.length; i += 4) out[i] = data[i]!;
  return out;
}

/** Box blur of a one-channel byte mask (values 0..255); each pass truncates toward zero. */
export function boxBlurMask(mask: Uint8ClampedArray, w: number, h: number, radius: number): Uint8ClampedArray {
  const tmp = new Uint8ClampedArray(mask.length);
  const out = new Uint8ClampedArray(mask.length);
  blurLines(mask, tmp, h, w, w, 1, 1, radius, true);
  blurLines(tmp, out, w, 1, h, w, 1, radius, true);
  return out;
}
