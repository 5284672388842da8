import { describe, expect, it, vi } from "vitest";
import { drawOriented, jpegName, orientationMatrix, readExifOrientation } from "./orientation";

// A JPEG start, optional filler segments, then an APP1 EXIF block with one IFD entry.
function jpeg(opts: { order?: "II" | "MM"; value?: number; tag?: number; magic?: number; fillerBytes?: number; exifHeader?: string } = {}): Uint8Array {
  const little = (opts.order ?? "II") === "II";
  const tiff = new DataView(new ArrayBuffer(26));
  tiff.setUint8(0, little ? 0x49 : 0x4d);
  tiff.setUint8(1, little ? 0x49 : 0x4d);
  tiff.setUint16(2, opts.magic ?? 42, little);
  tiff.setUint32(4, 8, little);
  tiff.setUint16(8, 1, little);
  tiff.setUint16(10, opts.tag ?? 274, little);
  tiff.setUint16(12, 3, little);
  tiff.setUint32(14, 1, little);
  tiff.setUint16(18, opts.value ?? 6, little);
  const header = new TextEncoder().encode(opts.exifHeader ?? "Exif\0\0");
  const app1 = [0xff, 0xe1, 0, 2 + header.length + 26, ...header, ...new Uint8Array(tiff.buffer)];
  const filler: number[] = [];
  for (let left = opts.fillerBytes ?? 0; left > 0; left -= 65_000) {
    const n = Math.min(65_000, left);
    filler.push(0xff, 0xe2, (n + 2) >> 8, (n + 2) & 0xff, ...new Uint8Array(n));
  }
  return new Uint8Array([0xff, 0xd8, ...filler, ...app1, 0xff, 0xda, 0, 2]);
}

const file = (bytes: Uint8Array | string, type = "image/jpeg") => new Blob([bytes as BlobPart], { type });

describe("readExifOrientation", () => {
  it.each([
    ["little-endian 6", file(jpeg({ value: 6 })), 6],
    ["big-endian 8", file(jpeg({ order: "MM", value: 8 })), 8],
    ["each value up to 8", file(jpeg({ value: 3 })), 3],
    ["a value of 9", file(jpeg({ value: 9 })), 1],
    ["a value of 0", file(jpeg({ value: 0 })), 1],
    ["another tag", file(jpeg({ tag: 275 })), 1],
    ["a TIFF block without 42", file(jpeg({ magic: 43 })), 1],
    ["an APP1 that is not EXIF", file(jpeg({ exifHeader: "XMP\0\0\0" })), 1],
    ["behind other segments", file(jpeg({ value: 5, fillerBytes: 100_000 })), 5],
    ["beyond the first 256 KiB", file(jpeg({ value: 6, fillerBytes: 270_000 })), 1],
    ["a PNG type", file(jpeg({ value: 6 }), "image/png"), 1],
    ["no type at all", file(jpeg({ value: 7 }), ""), 7],
    ["not a JPEG", file("hello"), 1],
    ["a truncated block", file(jpeg({ value: 6 }).slice(0, 20)), 1],
    ["an empty file", file(""), 1],
  ])("%s", async (_name, blob, expected) => {
    expect(await readExifOrientation(blob)).toBe(expected);
  });
});

describe("drawOriented", () => {
  // Every corner of the drawn rectangle must land on a corner of the W by H target.
  it.each([1, 2, 3, 4, 5, 6, 7, 8])("orientation %i fills the target exactly", (o) => {
    const [W, H] = [40, 30];
    const calls: unknown[][] = [];
    const ctx = {
      save: vi.fn(),
      restore: vi.fn(),
      transform: (...m: number[]) => calls.push(["t", ...m]),
      drawImage: (...a: unknown[]) => calls.push(["d", ...a]),
    };
    drawOriented(ctx as never, {} as CanvasImageSource, W, H, o);
    const draw = calls.find((c) => c[0] === "d")!;
    const [dw, dh] = [draw[4] as number, draw[5] as number];
    expect([dw, dh]).toEqual(o >= 5 ? [H, W] : [W, H]);
    const m = orientationMatrix(o, W, H) ?? [1, 0, 0, 1, 0, 0];
    const corners = [[0, 0], [dw, 0], [0, dh], [dw, dh]].map(([x, y]) => [m[0] * x! + m[2] * y! + m[4], m[1] * x! + m[3] * y! + m[5]]);
    expect(corners.map((c) => c.join(",")).sort()).toEqual(["0,0", `0,${H}`, `${W},0`, `${W},${H}`].sort());
    if (o !== 1) expect(ctx.restore).toHaveBeenCalledTimes(1);
  });
});

describe("jpegName", () => {
  it.each([
    ["foto.final.PNG", "foto.final.jpg"],
    ["IMG_1.jpeg", "IMG_1.jpg"],
    ["  retrato.heic  ", "retrato.jpg"],
    ["semextensao", "semextensao.jpg"],
    ["   ", "imagem.jpg"],
    ["", "imagem.jpg"],
  ])("%j → %s", (name, expected) => expect(jpegName(name)).toBe(expected));
});
