// Images of invitations (arts, photos, masks, decorations), loaded once per source text. In the
// desktop application a remote image goes through the native preview cache first: the page's
// own fetch of a foreign host would be refused, and a canvas that drew a cross-origin image could
// not be encoded. The copy is then held as an object URL, which never taints a canvas.
//
// Entries are kept in least-recently-used order under a cap: proofs in high quality draw every
// original of a class (10–20 MB each), and holding all of them for the page's life would take the
// web process past any sane memory bound. A failed load is dropped so that the next render retries.
//
// A preview draws a photo a few hundred pixels wide: it asks for the photo at the size it draws
// (the shorter side in pixels), and in the application a local or cached copy is then read through
// the asset scheme as a copy that the native side decodes at that size, so the page never decodes
// a 24-megapixel original for a 260-pixel proof. Outputs ask for the original and let it go once
// drawn, so only one full-size original is held at a time.

import { downloadImage } from "../../platform/downloadImage";
import { pageHost } from "../../platform/bridge";
import { pageCore, type Core } from "../../platform/core";
import { createHttpFetch } from "../../platform/http";

export const IMAGE_LOAD_FAILED = "Não foi possível carregar a imagem.";

export type LoadedImage = { image: CanvasImageSource; width: number; height: number };

export interface ImageLoader {
  /**
   * With lado, the image may come as a copy whose shorter side is at least lado pixels (never
   * larger than the original); without it, at full size.
   */
  load(src: string, lado?: number): Promise<LoadedImage>;
  /** The URL under which the page reads a local file. */
  localUrl(path: string): string;
  /** Lets go of the full-size image of a source (an output's original, drawn once). */
  forget?(src: string): void;
}

export type ImageCacheDeps = {
  isDesktopApp: boolean;
  /** Copies a remote image into the preview cache; answers a URL the page can fetch. */
  downloadImage(url: string): Promise<string>;
  fetchBlob(url: string): Promise<Blob>;
  /**
   * Reads a remote image through the native HTTP client, for hosts the preview cache refuses (it
   * takes https on the business's domains only) but the window may reach, such as an API tier.
   */
  fetchRemote(url: string): Promise<Blob>;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  /** Decodes an image from a URL the page may read. */
  decode(url: string): Promise<LoadedImage>;
  localUrl(path: string): string;
};

const isRemote = (src: string) => /^https?:\/\//i.test(src);
const isAsset = (src: string) => src.startsWith("asset:");

/** Sides of reduced copies go up in steps, so that nearby sizes share one copy. */
export const LADO_STEP = 128;
const MAX_LADO = 8192;
export const reducedSide = (lado: number) => Math.min(MAX_LADO, Math.max(LADO_STEP, Math.ceil(lado / LADO_STEP) * LADO_STEP));

/** The asset URL of a copy of the file whose shorter side is lado pixels. */
export const reducedAssetUrl = (assetUrl: string, lado: number) => `${assetUrl}${assetUrl.includes("?") ? "&" : "?"}lado=${lado}`;

/** An LRU map of promises; a rejected promise leaves it. */
function lruOf<T>(limit: number, onEvict: (value: Promise<T>) => void) {
  const entries = new Map<string, Promise<T>>();
  return {
    get(key: string, make: () => Promise<T>): Promise<T> {
      const found = entries.get(key);
      if (found) {
        entries.delete(key);
        entries.set(key, found);
        return found;
      }
      const made = make();
      entries.set(key, made);
      made.catch(() => {
        if (entries.get(key) === made) entries.delete(key);
      });
      while (entries.size > limit) {
        const oldest = entries.keys().next().value as string;
        const value = entries.get(oldest)!;
        entries.delete(oldest);
        onEvict(value);
      }
      return made;
    },
    delete(key: string) {
      const value = entries.get(key);
      if (!value) return;
      entries.delete(key);
      onEvict(value);
    },
    clear() {
      for (const value of entries.values()) onEvict(value);
      entries.clear();
    },
  };
}

export function createImageCache(deps: ImageCacheDeps, limit = 48): ImageLoader & { clear(): void } {
  // An evicted entry's object URL is revoked: an image already decoded keeps drawing without it.
  const entries = lruOf<{ loaded: LoadedImage; copy: string | null }>(limit, (entry) =>
    void entry.then(({ copy }) => copy && deps.revokeObjectURL(copy), () => {}),
  );

  // lado only where the native side can make the copy: a remote image in its preview cache, or a
  // local file on the asset scope.
  const loadEntry = async (src: string, lado: number | undefined) => {
    if (!(deps.isDesktopApp && isRemote(src))) return { loaded: await deps.decode(lado ? reducedAssetUrl(src, lado) : src), copy: null };
    const blob = await deps.downloadImage(src).then((cached) => deps.fetchBlob(lado ? reducedAssetUrl(cached, lado) : cached), () => deps.fetchRemote(src));
    const copy = deps.createObjectURL(blob);
    try {
      return { loaded: await deps.decode(copy), copy };
    } catch (error) {
      deps.revokeObjectURL(copy);
      throw error;
    }
  };

  return {
    async load(src, lado) {
      const side = lado !== undefined && lado > 0 && deps.isDesktopApp && (isRemote(src) || isAsset(src)) ? reducedSide(lado) : undefined;
      const key = side ? `${src}\u0000${side}` : src;
      const entry = entries.get(key, () => loadEntry(src, side).catch(() => Promise.reject(new Error(IMAGE_LOAD_FAILED))));
      return (await entry).loaded;
    },
    localUrl: deps.localUrl,
    forget: (src) => entries.delete(src),
    clear: () => entries.clear(),
  };
}

/** Decodes with an image element read as anonymous CORS, so that canvases stay encodable. */
export function decodeImage(url: string): Promise<LoadedImage> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    if (!url.startsWith("data:") && !url.startsWith("blob:")) img.crossOrigin = "anonymous";
    img.decoding = "async";
    img.onload = () => resolve({ image: img, width: img.naturalWidth, height: img.naturalHeight });
    img.onerror = () => reject(new Error(IMAGE_LOAD_FAILED));
    img.src = url;
  });
}

const blobOf = async (response: Response): Promise<Blob> => {
  if (!response.ok) throw new Error(IMAGE_LOAD_FAILED);
  return response.blob();
};

export function pageImageDeps(core: Core = pageCore()): ImageCacheDeps {
  const remote = createHttpFetch(pageHost(), core);
  return {
    isDesktopApp: core.isDesktopApp,
    downloadImage: (url) => downloadImage(core, url, () => {}),
    fetchBlob: async (url) => blobOf(await fetch(url)),
    fetchRemote: async (url) => blobOf(await remote(url)),
    createObjectURL: (blob) => URL.createObjectURL(blob),
    revokeObjectURL: (url) => URL.revokeObjectURL(url),
    decode: decodeImage,
    localUrl: (path) => (core.isDesktopApp ? core.assetUrl(path) : path),
  };
}

let pageCache: (ImageLoader & { clear(): void }) | null = null;

/** The page's image cache, shared by every preview, proof and output of the window. */
export function pageImageCache(): ImageLoader & { clear(): void } {
  pageCache ??= createImageCache(pageImageDeps());
  return pageCache;
}
