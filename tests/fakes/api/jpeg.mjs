// Small baseline JPEG files made without any image library, for fakes and test fixtures: every
// 8 × 8 block is one flat colour (only the DC coefficient is coded, with a quantiser of 1), so a
// solid-colour picture decodes back to its colour within a unit, and a drawing comes out as a
// mosaic of 8-pixel tiles. Any JPEG decoder reads them (4:4:4 YCbCr, JFIF).

// One Huffman table for every DC difference: the twelve size categories, each coded on 4 bits as
// its own number. The AC table holds one symbol, end-of-block, coded as a single 0 bit.
const DC_BITS = [0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
const DC_VALUES = Array.from({ length: 12 }, (_, i) => i);
const AC_BITS = [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
const AC_VALUES = [0];

class BitWriter {
  constructor() {
    this.bytes = [];
    this.acc = 0;
    this.count = 0;
  }
  write(value, length) {
    for (let i = length - 1; i >= 0; i--) {
      this.acc = (this.acc << 1) | ((value >> i) & 1);
      if (++this.count === 8) this.flushByte();
    }
  }
  flushByte() {
    this.bytes.push(this.acc);
    if (this.acc === 0xff) this.bytes.push(0);  // a coded 0xFF byte is stuffed
    this.acc = 0;
    this.count = 0;
  }
  finish() {
    while (this.count !== 0) this.write(1, 1);  // pad with 1 bits
    return this.bytes;
  }
}

const segment = (marker, body) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body];

/** A DC difference's category and its extra bits (JPEG's one's-complement form for negatives). */
function category(diff) {
  const magnitude = Math.abs(diff);
  const size = magnitude === 0 ? 0 : 32 - Math.clz32(magnitude);
  return [size, diff >= 0 ? diff : diff + (1 << size) - 1];
}

/**
 * A JPEG of width × height pixels. colourAt(x, y) answers [r, g, b] (0 to 255); each 8 × 8
 * block takes the mean colour of its pixels (every stepth pixel of them, step 1 by default).
 */
export function encodeJpeg(width, height, colourAt, { step = 1 } = {}) {
  const bw = Math.ceil(width / 8);
  const bh = Math.ceil(height / 8);
  const out = new BitWriter();
  const previous = [0, 0, 0];
  for (let by = 0; by < bh; by++) {
    for (let bx = 0; bx < bw; bx++) {
      let r = 0, g = 0, b = 0, n = 0;
      for (let y = by * 8; y < by * 8 + 8; y += step) {
        for (let x = bx * 8; x < bx * 8 + 8; x += step) {
          const [pr, pg, pb] = colourAt(Math.min(x, width - 1), Math.min(y, height - 1));
          r += pr; g += pg; b += pb; n++;
        }
      }
      r /= n; g /= n; b /= n;
      const ycc = [
        0.299 * r + 0.587 * g + 0.114 * b,
        128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
        128 + 0.5 * r - 0.418688 * g - 0.081312 * b,
      ];
      for (let c = 0; c < 3; c++) {
        // DC = 8 × (mean − 128) with a quantiser of 1.
        const dc = Math.max(-1024, Math.min(1016, Math.round(8 * (ycc[c] - 128))));
        const [size, bits] = category(dc - previous[c]);
        previous[c] = dc;
        out.write(size, 4);
        if (size > 0) out.write(bits, size);
        out.write(0, 1);  // end of block
      }
    }
  }
  const scan = out.finish();
  const components = [1, 2, 3].flatMap((id) => [id, 0x11, 0]);
  const head = Buffer.from([
    0xff, 0xd8,
    ...segment(0xe0, [0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0]),
    ...segment(0xdb, [0, ...new Array(64).fill(1)]),
    ...segment(0xc0, [8, height >> 8, height & 0xff, width >> 8, width & 0xff, 3, ...components]),
    ...segment(0xc4, [0x00, ...DC_BITS, ...DC_VALUES, 0x10, ...AC_BITS, ...AC_VALUES]),
    ...segment(0xda, [3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]),
  ]);
  return Buffer.concat([head, Buffer.from(scan), Buffer.from([0xff, 0xd9])]);
}

/** A JPEG of one flat colour. */
export const solidJpeg = (width, height, rgb) => encodeJpeg(width, height, () => rgb, { step: 8 });
