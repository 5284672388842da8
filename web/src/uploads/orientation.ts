// EXIF orientation of JPEG photos, and drawing a bitmap with an orientation applied. WebKitGTK's
// decoder may or may not honour the orientation itself; callers ask decodeOriented (prepare.ts),
// which leaves the orientation pending when the decoder ignores it.

const EXIF_WINDOW = 262_144;

/** Reads the orientation (1 to 8) from the EXIF block of a JPEG's first 256 KiB; 1 when absent or unreadable. */
export async function readExifOrientation(file: Blob): Promise<number> {
  if (file.type && !file.type.includes("jpeg") && !file.type.includes("jpg")) return 1;
  try {
    const bytes = await readBytes(file.slice(0, EXIF_WINDOW));
    return orientationOfJpeg(bytes);
  } catch {
    return 1;
  }
}

export function readBytes(blob: Blob): Promise<Uint8Array> {
  if (typeof blob.arrayBuffer === "function") return blob.arrayBuffer().then((b) => new Uint8Array(b));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

export function orientationOfJpeg(bytes: Uint8Array): number {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 2 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return 1;
  try {
    let offset = 2;
    while (offset + 4 <= bytes.length) {
      if (bytes[offset] !== 0xff) return 1;
      const marker = bytes[offset + 1]!;
      if (marker === 0xda || marker === 0xd9) return 1;
      const length = view.getUint16(offset + 2);
      if (length < 2) return 1;
      const payload = offset + 4;
      if (
        marker === 0xe1 &&
        payload + 6 <= bytes.length &&
        String.fromCharCode(...bytes.subarray(payload, payload + 4)) === "Exif" &&
        bytes[payload + 4] === 0 &&
        bytes[payload + 5] === 0
      ) {
        return orientationOfTiff(view, payload + 6);
      }
      offset += 2 + length;
    }
  } catch {
    // a read past the end: unreadable
  }
  return 1;
}

function orientationOfTiff(view: DataView, tiff: number): number {
  const little = view.getUint8(tiff) === 0x49 && view.getUint8(tiff + 1) === 0x49;
  if (view.getUint16(tiff + 2, little) !== 42) return 1;
  const ifd = tiff + view.getUint32(tiff + 4, little);
  const entries = view.getUint16(ifd, little);
  for (let i = 0; i < entries; i++) {
    const entry = ifd + 2 + i * 12;
    if (entry + 12 > view.byteLength) break;
    if (view.getUint16(entry, little) === 274) {
      const value = view.getUint16(entry + 8, little);
      return value >= 1 && value <= 8 ? value : 1;
    }
  }
  return 1;
}

type Matrix = [number, number, number, number, number, number];

/** The transform that draws an image of orientation `o` upright into a W by H rectangle. */
export function orientationMatrix(o: number, w: number, h: number): Matrix | undefined {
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

type Context2D = Pick<CanvasRenderingContext2D, "save" | "restore" | "transform" | "drawImage">;

export function drawOriented(ctx: Context2D, bitmap: CanvasImageSource, w: number, h: number, orientation: number): void {
  const matrix = orientationMatrix(orientation, w, h);
  if (!matrix) {
    ctx.drawImage(bitmap, 0, 0, w, h);
    return;
  }
  ctx.save();
  ctx.transform(...matrix);
  if (orientation >= 5) ctx.drawImage(bitmap, 0, 0, h, w);
  else ctx.drawImage(bitmap, 0, 0, w, h);
  ctx.restore();
}

/** The trimmed name with its last extension replaced by ".jpg"; a blank name becomes "imagem.jpg". */
export function jpegName(name: string): string {
  const trimmed = name.trim() || "imagem";
  const dot = trimmed.lastIndexOf(".");
  return `${dot > 0 ? trimmed.slice(0, dot) : trimmed}.jpg`;
}
