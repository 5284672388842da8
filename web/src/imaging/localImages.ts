// The local-image operations the editors, the optimiser and the production line share: the file
// and folder pickers, the clipboard image, local files as data URLs or asset URLs, and the name
// tests. Outside the desktop application the pickers answer empty results and asset URLs are the
// paths themselves.

import type { NativeDeps } from "../platform";

export type LocalPhoto = { id: string; path: string; name: string };

export const RAW_EXTENSIONS: readonly string[] = [
  "dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "raf", "rw2", "orf", "pef", "srw", "mrw", "dcr", "kdc",
  "x3f", "erf", "mef", "mos", "iiq", "3fr", "fff", "rwl",
];
const RAW_SET = new Set(RAW_EXTENSIONS);
const ART_EXTENSIONS = ["png", "jpg", "jpeg", "webp", "tif", "tiff", "bmp", "heic", "avif"];
const ART_SET = new Set(ART_EXTENSIONS);
const PHOTO_EXTENSIONS = ["jpg", "jpeg", "png", "webp", "tif", "tiff", "bmp", "heic", ...RAW_EXTENSIONS];

const extensionOf = (name: string) => {
  const dot = name.lastIndexOf(".");
  return dot >= 0 ? name.slice(dot + 1).toLowerCase() : "";
};

export const isRawFile = (name: string) => RAW_SET.has(extensionOf(name));
const PHOTO_SET = new Set(PHOTO_EXTENSIONS);
/** A name the photo picker offers: an image or a camera-RAW file. */
export const isPhotoFile = (name: string) => PHOTO_SET.has(extensionOf(name));
export const isArtImage = (name: string) => ART_SET.has(extensionOf(name));

/** The last component of a path, split at "/" or "\". */
export function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut >= 0 ? path.slice(cut + 1) : path;
}

/** The last component of a folder path; a trailing separator is ignored. */
export const folderName = (path: string) => baseName(path.replace(/[\\/]+$/, ""));

export const photoOf = (path: string): LocalPhoto => ({ id: path, path, name: baseName(path) });

export type LocalImagesDeps = Pick<NativeDeps, "isDesktopApp" | "invoke" | "assetUrl" | "openDialog"> & {
  /** The clipboard reader; absent where the page has none. */
  readClipboard?: () => Promise<ClipboardItems>;
};

const asList = (chosen: string | string[] | null) => (chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen]);

/** A data URL's bytes as a blob, decoded in the page (the security policy allows no fetch of data URLs). */
export function dataUrlToBlob(dataUrl: string): Blob {
  const comma = dataUrl.indexOf(",");
  const head = dataUrl.slice(5, comma);
  const type = head.split(";")[0] || "application/octet-stream";
  const body = dataUrl.slice(comma + 1);
  if (!head.endsWith(";base64")) return new Blob([decodeURIComponent(body)], { type });
  const text = atob(body);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return new Blob([bytes], { type });
}

export function blobToDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error("Não foi possível ler a imagem."));
    reader.readAsDataURL(blob);
  });
}

export function createLocalImages(deps: LocalImagesDeps) {
  // Picked files are shown through the asset scheme, which serves only what was allowed.
  const authorize = async (paths: readonly string[]): Promise<void> => {
    if (!deps.isDesktopApp || paths.length === 0) return;
    await deps.invoke("authorize_asset_paths", { paths: [...paths] }).catch(() => {});
  };

  const pickPhotos = async (): Promise<LocalPhoto[]> => {
    if (!deps.isDesktopApp) return [];
    const chosen = await deps.openDialog({
      multiple: true,
      title: "Adicionar fotos",
      filters: [
        { name: "Imagens", extensions: PHOTO_EXTENSIONS },
        { name: "RAW", extensions: [...RAW_EXTENSIONS] },
      ],
    });
    const paths = asList(chosen);
    await authorize(paths);
    return paths.map(photoOf);
  };

  const pickPhotoFolder = async (): Promise<{ folder: string; photos: LocalPhoto[] } | null> => {
    if (!deps.isDesktopApp) return null;
    const chosen = asList(await deps.openDialog({ directory: true, multiple: false, title: "Adicionar pasta de fotos" }))[0];
    if (!chosen) return null;
    const paths = await deps.invoke("list_dir_images", { path: chosen });
    await authorize(paths);
    return { folder: chosen, photos: paths.map(photoOf) };
  };

  const pickFolder = async (title: string): Promise<string | null> => {
    if (!deps.isDesktopApp) return null;
    return asList(await deps.openDialog({ directory: true, multiple: false, title }))[0] ?? null;
  };

  const pickArtImage = async (title = "Escolher imagem (PNG, JPG…)"): Promise<string | null> => {
    if (!deps.isDesktopApp) return null;
    const chosen = await deps.openDialog({
      multiple: false,
      title,
      filters: [
        { name: "Imagens (PNG, JPG…)", extensions: ART_EXTENSIONS },
        { name: "PNG (com transparência)", extensions: ["png"] },
        { name: "JPG", extensions: ["jpg", "jpeg"] },
      ],
    });
    return asList(chosen)[0] ?? null;
  };

  const readClipboardImage = async (): Promise<string | null> => {
    try {
      if (!deps.readClipboard) return null;
      for (const item of await deps.readClipboard()) {
        const type = item.types.find((t) => t.startsWith("image/"));
        if (type) return await blobToDataUrl(await item.getType(type));
      }
      return null;
    } catch {
      return null;
    }
  };

  return {
    authorize,
    pickPhotos,
    pickPhotoFolder,
    pickFolder,
    pickArtImage,
    readClipboardImage,
    blobToDataUrl,
    readImageDataUrl: (path: string) => deps.invoke("read_image_data_url", { path }),
    readRawThumb: (path: string, max = 512) => deps.invoke("read_raw_thumb_data_url", { path, max }),
    toAssetUrl: (path: string) => (deps.isDesktopApp ? deps.assetUrl(path) : path),
    isRawFile,
    isArtImage,
    folderName,
  };
}

export type LocalImages = ReturnType<typeof createLocalImages>;
