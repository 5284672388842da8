// EXIF orientation: read from the JPEG bytes, probed once against the webview's decoder, and
// applied by drawing when the decoder leaves it to us. Works on the page and inside workers.

export type Orientation = 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8;

export type DecodedImage = {
  bitmap: ImageBitmap;
  /** The orientation still to apply when drawing; 1 when none. */
  pending: Orientation;
  /** Already swapped for orientations 5 to 8. */
  width: number;
  height: number;
};

export type AnyCanvas = OffscreenCanvas | HTMLCanvasElement;
export type AnyContext2D = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

const HEAD_BYTES = 262_144;

/** Orientation 1..8 from a JPEG's first APP1 "Exif" segment; 1 when absent or unreadable. */
export function exifOrientationOf(bytes: Uint8Array): Orientation {
  try {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes.length < 2 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return 1;
    let at = 2;
    while (at + 4 <= bytes.length) {
      if (bytes[at] !== 0xff) return 1;
      const marker = bytes[at + 1]!;
      if (marker === 0xda || marker === 0xd9) return 1;
      const length = view.getUint16(at + 2);
      if (length < 2) return 1;
      const payload = at + 4;
      if (
        marker === 0xe1 &&
        // "Exif\0\0"
        [0x45, 0x78, 0x69, 0x66, 0, 0].every((b, k) => bytes[payload + k] === b)
      ) {
        return tiffOrientation(view, payload + 6);
      }
      at += 2 + length;
    }
    return 1;
  } catch {
    return 1;
  }
}

function tiffOrientation(view: DataView, tiff: number): Orientation {
  const little = view.getUint8(tiff) === 0x49 && view.getUint8(tiff + 1) === 0x49;
  if (view.getUint16(tiff + 2, little) !== 42) return 1;
  const ifd = tiff + view.getUint32(tiff + 4, little);
  const count = view.getUint16(ifd, little);
  for (let k = 0; k < count; k++) {
    const entry = ifd + 2 + k * 12;
    if (entry + 12 > view.byteLength) break;
    if (view.getUint16(entry, little) === 274) {
      const value = view.getUint16(entry + 8, little);
      return value >= 1 && value <= 8 ? (value as Orientation) : 1;
    }
  }
  return 1;
}

/** A blob's bytes; through a FileReader where the blob has no arrayBuffer (older engines, jsdom). */
export function readBytes(blob: Blob): Promise<Uint8Array> {
  if (typeof blob.arrayBuffer === "function") return blob.arrayBuffer().then((b) => new Uint8Array(b));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

export async function readExifOrientation(file: Blob): Promise<Orientation> {
  const type = file.type.toLowerCase();
  if (type && !type.includes("jpeg") && !type.includes("jpg")) return 1;
  try {
    return exifOrientationOf(await readBytes(file.slice(0, HEAD_BYTES)));
  } catch {
    return 1;
  }
}

/** An offscreen canvas where the context offers one, else a document canvas (page only). */
export function createCanvas(width: number, height: number): AnyCanvas {
  if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(width, height);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

export function canvasToJpeg(canvas: AnyCanvas, quality: number): Promise<Blob | null> {
  if ("convertToBlob" in canvas) return canvas.convertToBlob({ type: "image/jpeg", quality });
  return new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", quality));
}

let orientationSupport: Promise<boolean> | null = null;

/** Whether the decoder applies EXIF orientation itself (a 4 × 2 JPEG tagged 6 decodes as 2 × 4). */
export function supportsImageOrientation(): Promise<boolean> {
  orientationSupport ??= probeOrientation().catch(() => false);
  return orientationSupport;
}

async function probeOrientation(): Promise<boolean> {
  const canvas = createCanvas(4, 2);
  const ctx = canvas.getContext("2d") as AnyContext2D | null;
  if (!ctx) return false;
  ctx.fillStyle = "#fff";
  ctx.fillRect(0, 0, 4, 2);
  const jpeg = await canvasToJpeg(canvas, 0.9);
  if (!jpeg) return false;
  const bytes = new Uint8Array(await jpeg.arrayBuffer());
  // prettier-ignore
  const app1 = [
    0xff, 0xe1, 0x00, 0x22, 0x45, 0x78, 0x69, 0x66, 0x00, 0x00, // APP1, 34, "Exif\0\0"
    0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00,             // "II", 42, IFD at 8
    0x01, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, // one entry: 274, SHORT, 1
    0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,             // value 6, next IFD 0
  ];
  const tagged = new Uint8Array(bytes.length + app1.length);
  tagged.set(bytes.subarray(0, 2));
  tagged.set(app1, 2);
  tagged.set(bytes.subarray(2), 2 + app1.length);
  const bitmap = await createImageBitmap(new Blob([tagged], { type: "image/jpeg" }), { imageOrientation: "from-image" });
  const ok = bitmap.width === 2 && bitmap.height === 4;
  bitmap.close();
  return ok;
}

export async function decodeOriented(file: Blob): Promise<DecodedImage> {
  const orientation = await readExifOrientation(file);
  if (orientation !== 1 && (await supportsImageOrientation())) {
    const bitmap = await createImageBitmap(file, { imageOrientation: "from-image" });
    return { bitmap, pending: 1, width: bitmap.width, height: bitmap.height };
  }
  const bitmap = await createImageBitmap(file);
  const swap = orientation >= 5;
  return {
    bitmap,
    pending: orientation,
    width: swap ? bitmap.height : bitmap.width,
    height: swap ? bitmap.width : bitmap.height,
  };
}

/** The transform that draws an image of orientation `o` upright into a W by H rectangle. */
export function orientationMatrix(o: number, w: number, h: number): [number, number, number, number, number, number] | undefined {
  switch (o) {
    case 2: return [-1, 0, 0, 1, w, 0];
    case 3: return [-1, 0, 0, -1, w, h];
    case 4: return [1, 0, 0, -1, 0, h];
    case 5: return [0, 1, 1, 0, 0, 0];
    case 6: return [0, 1, -1, 0, w, 0];
    case 7: return [0, -1, -1, 0, w, h];
    case 8: return [0, -1, 1, 0, 0, h];
    default: return undefined;
  }
}

/** Draws the bitmap into a W × H target with the orientation applied. */
export function drawOriented(
  ctx: Pick<AnyContext2D, "save" | "restore" | "transform" | "drawImage">,
  bitmap: CanvasImageSource,
  width: number,
  height: number,
  orientation: number,
): void {
  const matrix = orientationMatrix(orientation, width, height);
  if (!matrix) {
    ctx.drawImage(bitmap, 0, 0, width, height);
    return;
  }
  ctx.save();
  ctx.transform(...matrix);
  if (orientation >= 5) ctx.drawImage(bitmap, 0, 0, height, width);
  else ctx.drawImage(bitmap, 0, 0, width, height);
  ctx.restore();
}
