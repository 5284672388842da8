// The preparation's geometry and pass-through rules on a fake decoder and canvas, both with a
// decoder that applies EXIF orientation itself and with one that leaves it to the drawing.

import { describe, expect, it } from "vitest";
import { EXIF6, fakeImages } from "./fakeImages";
import { jpegFrameSize, makeEntregaVariants, makeSelecaoVariants, prepareGalleryUpload } from "./prepare";

// A JPEG's head: start, optional segments, a baseline frame header of w x h, then the scan.
const frame = (w: number, h: number, marker = 0xc0) => [0xff, marker, 0, 17, 8, h >> 8, h & 255, w >> 8, w & 255, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1];
const head = (...parts: number[][]) => new Uint8Array([0xff, 0xd8, ...parts.flat(), 0xff, 0xda]);
const exif6 = [...EXIF6.slice(2, -2)];

describe("the frame size of a JPEG", () => {
  it.each([
    ["a baseline frame", head(frame(4000, 3000)), { width: 4000, height: 3000 }],
    ["after the EXIF block and fill bytes", head(exif6, [0xff], frame(6000, 4000)), { width: 6000, height: 4000 }],
    ["a progressive frame after a table", head([0xff, 0xc4, 0, 2], frame(800, 600, 0xc2)), { width: 800, height: 600 }],
    ["no frame before the scan", head(exif6), undefined],
    ["not a JPEG", new Uint8Array([0x89, 0x50, 0x4e, 0x47]), undefined],
    ["a cut head", head(frame(4000, 3000)).slice(0, 8), undefined],
  ])("%s", (_what, bytes, size) => {
    expect(jpegFrameSize(bytes)).toEqual(size);
  });
});

describe.each([true, false])("preparation (decoder honours orientation: %s)", (honours) => {
  it("re-encodes a large PNG within 6500 px and names it .jpg", async () => {
    const png = new File([new Uint8Array(100)], "foto.final.PNG", { type: "image/png", lastModified: 1234 });
    const images = fakeImages(new Map([[png, [8000, 4000]]]), honours);
    const out = await prepareGalleryUpload(png, images);
    expect(out).toMatchObject({ resized: true, width: 6500, height: 3250, originalSize: 100, finalSize: 10 });
    expect(out.file).toMatchObject({ name: "foto.final.jpg", type: "image/jpeg", lastModified: 1234 });
    expect(images.encoded.at(-1)).toBe("6500x3250@0.95");
    expect(images.closed).toBe(images.decoded);
  });

  it("sends a gallery JPEG and an undecodable TIFF unchanged", async () => {
    const jpeg = new File([EXIF6], "a.jpg", { type: "image/jpeg" });
    const tiff = new File([new Uint8Array(50)], "b.tif", { type: "image/tiff" });
    const images = fakeImages(new Map([[jpeg, [4000, 3000]]]), honours);
    expect(await prepareGalleryUpload(jpeg, images)).toMatchObject({ file: jpeg, resized: false, width: 3000, height: 4000 });
    expect(await prepareGalleryUpload(tiff, images)).toMatchObject({ file: tiff, resized: false, finalSize: 50 });
  });

  it("reads a gallery JPEG's upright size from its header without decoding it", async () => {
    const jpeg = new File([head(exif6, frame(4000, 3000))], "a.jpg", { type: "image/jpeg" });
    const images = fakeImages(new Map(), honours);
    expect(await prepareGalleryUpload(jpeg, images)).toEqual({ file: jpeg, resized: false, originalSize: jpeg.size, finalSize: jpeg.size, width: 3000, height: 4000 });
    expect(images.decoded).toBe(0);
  });

  it("makes upright selection and delivery variants and keeps a JPEG original byte for byte", async () => {
    const jpeg = new File([EXIF6], "a.jpg", { type: "image/jpeg" });
    const images = fakeImages(new Map([[jpeg, [4000, 3000]]]), honours);
    const selecao = await makeSelecaoVariants(jpeg, images);
    expect(selecao).toMatchObject({ original: jpeg, width: 3000, height: 4000 });
    expect(images.encoded.filter((e) => !e.startsWith("4x2")).sort()).toEqual(["1500x2000@0.82", "338x450@0.8"]);
    images.encoded.length = 0;
    const entrega = await makeEntregaVariants(jpeg, images);
    expect(entrega.original).toBe(jpeg);
    expect(images.encoded).toEqual(["300x400@0.8"]);
  });
});
