// Images of invitations (arts, photos, masks, decorations), loaded once per source text. In the
// desktop application a remote image goes through the native preview cache first: the page's
// own fetch of a foreign host would be refused, and a canvas that drew a cross-origin image could
// not be encoded. The copy is then held as an object URL, which never taints a canvas.
//
// Entries are kept in least-recently-used order under a cap: proofs in high quality draw every
// original of a class (10–20 MB each), and holding all of them for the page's life would take the
// web process past any sane memory bound. A failed load is dropped so that the next render retries.

import { downloadImage } from "../../platform/downloadImage";
import { pageHost } from "../../platform/bridge";
import { pageCore, type Core } from "../../platform/core";
import { createHttpFetch } from "../../platform/http";

export const IMAGE_LOAD_FAILED = "Não foi possível carregar a imagem.";

export type LoadedImage = { image: CanvasImageSource; width: number; height: number };

export interface ImageLoader {
  load(src: string): Promise<LoadedImage>;
  /** The URL under which the page reads a local file. */
  localUrl(path: string): string;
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

  const loadEntry = async (src: string) => {
    if (!(deps.isDesktopApp && isRemote(src))) return { loaded: await deps.decode(src), copy: null };
    const blob = await deps.downloadImage(src).then(deps.fetchBlob, () => deps.fetchRemote(src));
    const copy = deps.createObjectURL(blob);
    try {
      return { loaded: await deps.decode(copy), copy };
    } catch (error) {
      deps.revokeObjectURL(copy);
      throw error;
    }
  };

  return {
    async load(src) {
      const entry = entries.get(src, () => loadEntry(src).catch(() => Promise.reject(new Error(IMAGE_LOAD_FAILED))));
      return (await entry).loaded;
    },
    localUrl: deps.localUrl,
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
