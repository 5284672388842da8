// Small PNG pictures made on demand, so the fakes can serve avatars and photos without any image
// file in the tree: a colour gradient with a lighter disc, the colour taken from a text (the path),
// so one address always gives the same picture and neighbouring ones look different.
import zlib from "node:zlib";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/** A text's hue, 0 to 359. */
export function hueOf(text) {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619);
  return (h >>> 0) % 360;
}

/** An RGB colour from hue (degrees), saturation and lightness (0 to 1). */
export function hsl(h, s, l) {
  const a = s * Math.min(l, 1 - l);
  const f = (n) => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

/** An RGB PNG of width × height pixels whose colours follow the seed text. */
export function picturePng(seed, width, height) {
  const hue = hueOf(seed);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  const cx = width * 0.68;
  const cy = height * 0.36;
  const r2 = (Math.min(width, height) * 0.2) ** 2;
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    rows[row] = 0;  // filter: none
    const [r, g, b] = hsl(hue, 0.55, 0.3 + 0.35 * (y / height));
    const [sr, sg, sb] = hsl((hue + 40) % 360, 0.8, 0.85);
    for (let x = 0; x < width; x++) {
      const inDisc = (x - cx) ** 2 + (y - cy) ** 2 <= r2;
      const p = row + 1 + x * 3;
      rows[p] = inDisc ? sr : r;
      rows[p + 1] = inDisc ? sg : g;
      rows[p + 2] = inDisc ? sb : b;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits per sample
  header[9] = 2;  // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
