// Separable box blurs as running sums, so their cost does not depend on the radius. Positions
// outside the image take the nearest edge pixel.

/** Blurs `count` interleaved lines of `len` samples (stride between samples `step`). */
function blurLines<T extends Uint8Array | Uint8ClampedArray>(
  src: ArrayLike<number>,
  dst: T,
  lines: number,
  lineStart: number,
  len: number,
  step: number,
  channels: number,
  radius: number,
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
        dst[o + x * step] = sum / width;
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
  blurLines(data, tmp, h, w * 4, w, 4, 3, radius);
  blurLines(tmp, out, w, 4, h, w * 4, 3, radius);
  for (let i = 3; i < data.length; i += 4) out[i] = data[i]!;
  return out;
}

/** Box blur of a one-channel mask; stores truncate toward zero. */
export function boxBlurMask(mask: Uint8Array, w: number, h: number, radius: number): Uint8Array {
  const tmp = new Uint8Array(mask.length);
  const out = new Uint8Array(mask.length);
  blurLines(mask, tmp, h, w, w, 1, 1, radius);
  blurLines(tmp, out, w, 1, h, w, 1, radius);
  return out;
}
