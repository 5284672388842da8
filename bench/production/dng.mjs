// A minimal camera-RAW file for benchmarks, since no camera sample may be fetched: an uncompressed
// 16-bit Bayer (RGGB) mosaic of a smooth colour pattern in a DNG 1.4 container (a TIFF with the
// DNG tags LibRaw needs to develop it: the CFA layout, white level, a colour matrix and the neutral
// white balance).
import fs from "node:fs";

const SHORT = 3, LONG = 4, ASCII = 2, BYTE = 1, RATIONAL = 5, SRATIONAL = 10;
const SIZE = { [BYTE]: 1, [ASCII]: 1, [SHORT]: 2, [LONG]: 4, [RATIONAL]: 8, [SRATIONAL]: 8 };

export function writeDng(file, width, height) {
  const entries = [];
  const tag = (id, type, values) => entries.push({ id, type, values: [].concat(values) });
  const ascii = (text) => [...Buffer.from(`${text}\0`, "ascii")];
  const dataBytes = width * height * 2;
  tag(254, LONG, 0);
  tag(256, LONG, width);
  tag(257, LONG, height);
  tag(258, SHORT, 16);
  tag(259, SHORT, 1);
  tag(262, SHORT, 32803);
  tag(271, ASCII, ascii("Vamoli"));
  tag(272, ASCII, ascii("Bench DNG"));
  tag(273, LONG, 0); // strip offset, patched below
  tag(274, SHORT, 1);
  tag(277, SHORT, 1);
  tag(278, LONG, height);
  tag(279, LONG, dataBytes);
  tag(284, SHORT, 1);
  tag(33421, SHORT, [2, 2]);
  tag(33422, BYTE, [0, 1, 1, 2]);
  tag(50706, BYTE, [1, 4, 0, 0]);
  tag(50707, BYTE, [1, 1, 0, 0]);
  tag(50708, ASCII, ascii("Vamoli Bench DNG"));
  tag(50717, LONG, 65535);
  // XYZ to camera: sRGB's matrix, so the developed colours come out plausible.
  tag(50721, SRATIONAL, [[32404, 10000], [-15371, 10000], [-4985, 10000], [-9692, 10000], [18760, 10000], [415, 10000], [556, 10000], [-2040, 10000], [10572, 10000]]);
  tag(50728, RATIONAL, [[1, 1], [1, 1], [1, 1]]);
  tag(50778, SHORT, 21);
  entries.sort((a, b) => a.id - b.id);

  const ifdSize = 2 + entries.length * 12 + 4;
  let extra = 8 + ifdSize;
  const extras = [];
  const encode = (e) => {
    const size = SIZE[e.type] * e.values.length;
    const b = Buffer.alloc(size);
    e.values.forEach((v, i) => {
      if (e.type === BYTE || e.type === ASCII) b.writeUInt8(v, i);
      else if (e.type === SHORT) b.writeUInt16LE(v, i * 2);
      else if (e.type === LONG) b.writeUInt32LE(v, i * 4);
      else if (e.type === RATIONAL) { b.writeUInt32LE(v[0], i * 8); b.writeUInt32LE(v[1], i * 8 + 4); }
      else { b.writeInt32LE(v[0], i * 8); b.writeInt32LE(v[1], i * 8 + 4); }
    });
    return b;
  };
  const ifd = Buffer.alloc(ifdSize);
  ifd.writeUInt16LE(entries.length, 0);
  entries.forEach((e, i) => {
    const at = 2 + i * 12;
    const value = encode(e);
    ifd.writeUInt16LE(e.id, at);
    ifd.writeUInt16LE(e.type, at + 2);
    ifd.writeUInt32LE(e.values.length, at + 4);
    if (value.length <= 4) value.copy(ifd, at + 8);
    else {
      ifd.writeUInt32LE(extra, at + 8);
      extras.push(value);
      extra += value.length + (value.length % 2);
      if (value.length % 2) extras.push(Buffer.alloc(1));
    }
  });
  const dataOffset = extra;
  const stripEntry = entries.findIndex((e) => e.id === 273);
  ifd.writeUInt32LE(dataOffset, 2 + stripEntry * 12 + 8);
  ifd.writeUInt32LE(0, ifdSize - 4);

  const header = Buffer.from([0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00]);
  const data = Buffer.alloc(dataBytes);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      // A diagonal colour sweep with a bright oval, sampled per Bayer site.
      const u = x / width, v = y / height;
      const inOval = ((u - 0.5) / 0.25) ** 2 + ((v - 0.5) / 0.4) ** 2 < 1;
      const rgb = inOval ? [0.85, 0.62, 0.5] : [0.15 + 0.6 * u, 0.2 + 0.5 * v, 0.7 - 0.5 * u];
      const site = (y % 2) * 2 + (x % 2); // RGGB: 0 R, 1 G, 2 G, 3 B
      const c = site === 0 ? rgb[0] : site === 3 ? rgb[2] : rgb[1];
      data.writeUInt16LE(Math.round(c * 60000), (y * width + x) * 2);
    }
  }
  fs.writeFileSync(file, Buffer.concat([header, ifd, ...extras, data]));
}
