// Turning a photo into what its target needs: the gallery file (JPEG as is, other images
// re-encoded), and the JPEG variants of selections and deliveries. Canvases are emptied and
// bitmaps closed as soon as their output exists, since several large photos may be in preparation.

import { LocalFile } from "../platform";
import { drawOriented, jpegName, readBytes, readExifOrientation } from "./orientation";

// Where a JPEG's frame header is looked for: past the EXIF block, its thumbnail and a colour profile.
const JPEG_HEAD_BYTES = 262_144;

const GALLERY_LONG_SIDE = 6500;
const GALLERY_QUALITY = 0.95;

type AnyCanvas = OffscreenCanvas | HTMLCanvasElement;
type Ctx = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

export type Decoded = { bitmap: ImageBitmap; pending: number; width: number; height: number };

export type ImageBackend = {
  decode(file: Blob, applyOrientation: boolean): Promise<ImageBitmap>;
  canvas(width: number, height: number): AnyCanvas;
};

export const browserImages: ImageBackend = {
  decode: (file, applyOrientation) => createImageBitmap(file, { imageOrientation: applyOrientation ? "from-image" : "none" }),
  canvas: (width, height) => {
    if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(width, height);
    const c = document.createElement("canvas");
    c.width = width;
    c.height = height;
    return c;
  },
};

function context(canvas: AnyCanvas): Ctx {
  const ctx = canvas.getContext("2d") as Ctx | null;
  if (!ctx) throw new Error("Canvas indisponível");
  return ctx;
}

async function toJpeg(canvas: AnyCanvas, quality: number): Promise<Blob> {
  try {
    const blob =
      "convertToBlob" in canvas
        ? await canvas.convertToBlob({ type: "image/jpeg", quality })
        : await new Promise<Blob | null>((r) => (canvas as HTMLCanvasElement).toBlob(r, "image/jpeg", quality));
    if (!blob) throw new Error("Falha ao gerar JPEG");
    return blob;
  } finally {
    canvas.width = 0;
    canvas.height = 0;
  }
}

// A white 4×2 JPEG carrying orientation 6: a decoder that honours EXIF returns it 2×4.
const orientationSupport = new WeakMap<ImageBackend, Promise<boolean>>();
export function supportsImageOrientation(images: ImageBackend = browserImages): Promise<boolean> {
  let known = orientationSupport.get(images);
  if (known) return known;
  known = (async () => {
    try {
      const canvas = images.canvas(4, 2);
      const ctx = context(canvas);
      ctx.fillStyle = "#fff";
      ctx.fillRect(0, 0, 4, 2);
      const plain = await readBytes(await toJpeg(canvas, 0.9));
      const app1 = [0xff, 0xe1, 0, 34, 0x45, 0x78, 0x69, 0x66, 0, 0, 0x49, 0x49, 42, 0, 8, 0, 0, 0,
        1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0];
      const tagged = new Uint8Array([...plain.subarray(0, 2), ...app1, ...plain.subarray(2)]);
      const bitmap = await images.decode(new Blob([tagged], { type: "image/jpeg" }), true);
      const ok = bitmap.width === 2 && bitmap.height === 4;
      bitmap.close();
      return ok;
    } catch {
      return false;
    }
  })();
  orientationSupport.set(images, known);
  return known;
}

export async function decodeOriented(file: Blob, images: ImageBackend = browserImages): Promise<Decoded> {
  const orientation = await readExifOrientation(file);
  if (orientation === 1 || (await supportsImageOrientation(images))) {
    const bitmap = await images.decode(file, orientation !== 1);
    return { bitmap, pending: 1, width: bitmap.width, height: bitmap.height };
  }
  const bitmap = await images.decode(file, false);
  const swap = orientation >= 5;
  return { bitmap, pending: orientation, width: swap ? bitmap.height : bitmap.width, height: swap ? bitmap.width : bitmap.height };
}

/** Sides scaled by min(1, limit/W, limit/H), each rounded and at least 1. */
export function fitWithin(width: number, height: number, limit: number): [number, number] {
  const scale = Math.min(1, limit / width, limit / height);
  return [Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale))];
}

function render(images: ImageBackend, source: Decoded | { canvas: AnyCanvas; width: number; height: number }, w: number, h: number): AnyCanvas {
  const canvas = images.canvas(w, h);
  const ctx = context(canvas);
  if ("bitmap" in source) drawOriented(ctx as CanvasRenderingContext2D, source.bitmap, w, h, source.pending);
  else ctx.drawImage(source.canvas as CanvasImageSource, 0, 0, w, h);
  return canvas;
}

const isJpeg = (file: Blob) => file.type === "image/jpeg" || file.type === "image/jpg";

export type PreparedGalleryFile = {
  file: Blob | LocalFile;
  resized: boolean;
  originalSize: number;
  finalSize: number;
  width?: number;
  height?: number;
};

/** The width and height in a JPEG's frame header (SOF), before orientation; undefined when the
 * bytes reach no frame header. */
export function jpegFrameSize(bytes: Uint8Array): { width: number; height: number } | undefined {
  if (bytes[0] !== 0xff || bytes[1] !== 0xd8) return undefined;
  let i = 2;
  while (i + 8 < bytes.length) {
    if (bytes[i] !== 0xff) return undefined;
    const marker = bytes[i + 1]!;
    if (marker === 0xff) {
      i += 1; // fill byte
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
      i += 2; // markers without a length
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) return undefined;
    // SOF0 to SOF15, except DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      const height = (bytes[i + 5]! << 8) | bytes[i + 6]!;
      const width = (bytes[i + 7]! << 8) | bytes[i + 8]!;
      return width > 0 && height > 0 ? { width, height } : undefined;
    }
    const length = (bytes[i + 2]! << 8) | bytes[i + 3]!;
    if (length < 2) return undefined;
    i += 2 + length;
  }
  return undefined;
}

export async function prepareGalleryUpload(file: File | LocalFile, images: ImageBackend = browserImages): Promise<PreparedGalleryFile> {
  const unchanged: PreparedGalleryFile = { file, resized: false, originalSize: file.size, finalSize: file.size };
  if (!file.type.startsWith("image/")) return unchanged;
  if (file instanceof LocalFile || isJpeg(file)) {
    // A gallery JPEG goes up as it is; only its upright size is reported. WebKitGTK keeps the
    // pixels of a decoded bitmap long after close() (48 MB for a 12-megapixel photo), so decoding
    // each photo of a queue of thousands would exhaust the web process: the size comes from the
    // frame header and the EXIF orientation, and a full decode only when the header has none.
    // A local file has only its first bytes in the page: without a frame header there, its size
    // stays unknown.
    const head = file instanceof LocalFile ? file.head : file.slice(0, JPEG_HEAD_BYTES);
    const size = await readBytes(head).then(jpegFrameSize, () => undefined);
    if (size) {
      const swap = (await readExifOrientation(head)) >= 5;
      return { ...unchanged, width: swap ? size.height : size.width, height: swap ? size.width : size.height };
    }
    if (file instanceof LocalFile) return unchanged;
  }
  if (!isJpeg(file)) {
    try {
      return await reencodeForGallery(file, images);
    } catch {
      // TIFF and HEIC, which this webview cannot decode, land here and go up as they are.
      return unchanged;
    }
  }
  let decoded: Decoded | undefined;
  try {
    // The full decode of a gallery JPEG only learns its size; the bytes go up untouched.
    decoded = await decodeOriented(file, images);
    return { ...unchanged, width: decoded.width, height: decoded.height };
  } catch {
    return unchanged;
  } finally {
    decoded?.bitmap.close();
  }
}

/**
 * The whole preparation of a photo that cannot go up as it is: decoded with its orientation,
 * fitted within the gallery's long side and encoded as JPEG. Fails with the decoder's or the
 * canvas's error. The image benchmark times it: the gallery road spares a JPEG this work, but
 * every other image, and the variants of selections and deliveries, go through it.
 */
export async function reencodeForGallery(file: File, images: ImageBackend = browserImages): Promise<PreparedGalleryFile & { file: File }> {
  const decoded = await decodeOriented(file, images);
  try {
    const [w, h] = fitWithin(decoded.width, decoded.height, GALLERY_LONG_SIDE);
    const blob = await toJpeg(render(images, decoded, w, h), GALLERY_QUALITY);
    const out = new File([blob], jpegName(file.name), { type: "image/jpeg", lastModified: file.lastModified });
    return { file: out, resized: true, originalSize: file.size, finalSize: out.size, width: w, height: h };
  } finally {
    decoded.bitmap.close();
  }
}

export type SelecaoVariants = { original: Blob; medium: Blob; thumb: Blob; width: number; height: number };
export type EntregaVariants = { original: Blob; thumb: Blob };

export async function makeSelecaoVariants(file: File, images: ImageBackend = browserImages): Promise<SelecaoVariants> {
  const decoded = await decodeOriented(file, images);
  try {
    const { width, height } = decoded;
    const [mw, mh] = fitWithin(width, height, 2000);
    const medium = render(images, decoded, mw, mh);
    const [tw, th] = fitWithin(mw, mh, 450);
    const thumb = render(images, { canvas: medium, width: mw, height: mh }, tw, th);
    const originalCanvas = isJpeg(file) ? undefined : render(images, decoded, width, height);
    const [original, mediumBlob, thumbBlob] = await Promise.all([
      originalCanvas ? toJpeg(originalCanvas, 1.0) : Promise.resolve(file),
      toJpeg(medium, 0.82),
      toJpeg(thumb, 0.8),
    ]);
    return { original, medium: mediumBlob, thumb: thumbBlob, width, height };
  } finally {
    decoded.bitmap.close();
  }
}

export async function makeEntregaVariants(file: File, images: ImageBackend = browserImages): Promise<EntregaVariants> {
  const decoded = await decodeOriented(file, images);
  try {
    const [tw, th] = fitWithin(decoded.width, decoded.height, 400);
    const thumb = render(images, decoded, tw, th);
    const originalCanvas = isJpeg(file) ? undefined : render(images, decoded, decoded.width, decoded.height);
    const [original, thumbBlob] = await Promise.all([
      originalCanvas ? toJpeg(originalCanvas, 1.0) : Promise.resolve(file),
      toJpeg(thumb, 0.8),
    ]);
    return { original, thumb: thumbBlob };
  } finally {
    decoded.bitmap.close();
  }
}
