// The editor section's export: each edited photo rendered at full size with its adjustments and
// written into the chosen folder, one at a time on the page's thread.

import { analyzeImage, applyAdjustments, type Adjustments } from "../engine";
import { printFileName } from "../printFolder";

export type ExportPhoto = { id: string; path: string; name: string };

const splitName = (name: string) => {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
};

const joinPath = (dir: string, name: string) => {
  const sep = dir.includes("\\") ? "\\" : "/";
  return `${dir.replace(/[\\/]+$/, "")}${sep}${name}`;
};

/**
 * The file name of each photo in the folder: its print name, with " (2)", " (3)"… when an earlier
 * photo of this export took it (IMG_1.CR2 and IMG_1.JPG both print as IMG_1.jpg) or when it would
 * land on one of the editor's own source photos.
 */
export function exportNames(photos: readonly ExportPhoto[], folder: string, sources: readonly string[]): string[] {
  const taken = new Set(sources);
  const names: string[] = [];
  for (const photo of photos) {
    const [stem, ext] = splitName(printFileName(photo.name));
    let name = `${stem}${ext}`;
    for (let n = 2; taken.has(joinPath(folder, name)); n++) name = `${stem} (${n})${ext}`;
    taken.add(joinPath(folder, name));
    names.push(name);
  }
  return names;
}

export type ExportDeps = {
  readImageDataUrl(path: string): Promise<string>;
  /** Decodes a data URL as an image element drawn at its natural size; the RGBA pixels. */
  decode(dataUrl: string): Promise<ImageData>;
  /** Encodes the pixels as a JPEG data URL at quality 0.95. */
  encode(image: ImageData): Promise<string>;
  savePrintFile(dir: string, filename: string, payload: string): Promise<string>;
};

export async function exportEdited(
  photos: readonly ExportPhoto[],
  edits: Readonly<Record<string, Adjustments>>,
  folder: string,
  sources: readonly string[],
  deps: ExportDeps,
  onProgress: (done: number, total: number) => void,
): Promise<{ ok: number; failed: number }> {
  const names = exportNames(photos, folder, sources);
  let ok = 0;
  let failed = 0;
  onProgress(0, photos.length);
  for (const [i, photo] of photos.entries()) {
    try {
      const image = await deps.decode(await deps.readImageDataUrl(photo.path));
      const auto = analyzeImage(image.data);
      applyAdjustments(image.data, edits[photo.id]!, auto, image.width, image.height);
      await deps.savePrintFile(folder, names[i]!, await deps.encode(image));
      ok += 1;
    } catch {
      failed += 1;
    }
    onProgress(i + 1, photos.length);
  }
  return { ok, failed };
}

export const exportDoneText = (ok: number, total: number) =>
  ok === total ? `${ok} foto(s) exportada(s) em alta.` : `${ok} de ${total} exportadas (algumas falharam).`;

/**
 * The page's decoder and encoder: an image element drawn on one document canvas that the photo's
 * encoding reuses, so a 24-megapixel export holds one full-size backing store instead of two.
 * release() gives it back at the end.
 */
export function createPageCodec(): Pick<ExportDeps, "decode" | "encode"> & { release(): void } {
  const canvas = document.createElement("canvas");
  const context = () => {
    const ctx = canvas.getContext("2d", { willReadFrequently: true });
    if (!ctx) throw new Error("Canvas indisponível.");
    return ctx;
  };
  return {
    decode: (dataUrl) =>
      new Promise((resolve, reject) => {
        const img = new Image();
        img.onload = () => {
          try {
            canvas.width = img.naturalWidth;
            canvas.height = img.naturalHeight;
            const ctx = context();
            ctx.drawImage(img, 0, 0);
            // The element's decoded copy is not needed once drawn.
            img.removeAttribute("src");
            resolve(ctx.getImageData(0, 0, canvas.width, canvas.height));
          } catch (e) {
            reject(e instanceof Error ? e : new Error("Falha ao decodificar a imagem."));
          }
        };
        img.onerror = () => reject(new Error("Falha ao decodificar a imagem."));
        img.src = dataUrl;
      }),
    encode: async (image) => {
      if (canvas.width !== image.width || canvas.height !== image.height) {
        canvas.width = image.width;
        canvas.height = image.height;
      }
      context().putImageData(image, 0, 0);
      return canvas.toDataURL("image/jpeg", 0.95);
    },
    release: () => {
      canvas.width = 0;
      canvas.height = 0;
    },
  };
}
