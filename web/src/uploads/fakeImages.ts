// A fake decoder and canvas for the preparation: decoded sizes come from a table of files; the
// orientation probe (a 4×2 JPEG tagged 6) decodes upright only when the decoder honours EXIF.

import type { ImageBackend } from "./prepare";

// A JPEG that carries orientation 6 in its EXIF block (little-endian).
export const EXIF6 = new Uint8Array([0xff, 0xd8, 0xff, 0xe1, 0, 34, 0x45, 0x78, 0x69, 0x66, 0, 0, 0x49, 0x49, 42, 0, 8, 0, 0, 0,
  1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xda]);

export type FakeImages = ImageBackend & { encoded: string[]; closed: number; decoded: number };

export function fakeImages(sizes: Map<Blob, [number, number]>, honoursOrientation: boolean): FakeImages {
  const fake: FakeImages = {
    encoded: [],
    closed: 0,
    decoded: 0,
    async decode(file, apply) {
      fake.decoded += 1;
      const size = sizes.get(file);
      if (!size) {
        // the orientation probe: a 4×2 JPEG tagged 6
        if (file.size > 0 && file.type === "image/jpeg") return bitmap(apply && honoursOrientation ? [2, 4] : [4, 2]);
        throw new Error("formato não suportado");
      }
      const tagged = file.type === "image/jpeg";
      return bitmap(apply && honoursOrientation && tagged ? [size[1], size[0]] : size);
    },
    canvas(width, height) {
      const canvas = {
        width,
        height,
        getContext: () => ({ save() {}, restore() {}, transform() {}, drawImage() {}, fillRect() {}, fillStyle: "" }),
        async convertToBlob({ quality }: { quality: number }) {
          fake.encoded.push(`${canvas.width}x${canvas.height}@${quality}`);
          return new Blob([new Uint8Array(10)], { type: "image/jpeg" });
        },
      };
      return canvas as unknown as OffscreenCanvas;
    },
  };
  const bitmap = ([width, height]: [number, number]) => ({ width, height, close: () => void (fake.closed += 1) }) as unknown as ImageBitmap;
  return fake;
}

