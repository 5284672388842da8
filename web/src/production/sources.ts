// Reading a photo's original for rendering: from the NAS (fetched into the local cache), from a
// local file (camera-RAW files arrive developed as JPEG), or from the platform's object storage.
// Local files and developments reach the page through the asset scheme; a data URL in a JSON
// answer is the fallback.

import { dataUrlToBlob, isRawFile } from "../imaging";
import type { EsteiraFoto } from "./state";

export const SOURCE_NOT_FOUND = "Arquivo fonte não encontrado.";

export type SourceDeps = {
  readImageDataUrl(path: string): Promise<string>;
  /**
   * A local image's bytes as they are on disk, streamed through the asset scheme: a camera's
   * JPEG of 10 MB or more never crosses the bridge as base64 text in a JSON answer, which would
   * hold up the main loop while it arrives.
   */
  readLocalFile?(path: string): Promise<Blob>;
  /**
   * A camera-RAW file developed natively into a JPEG file of the preview cache, read from there
   * through the asset scheme like a local JPEG.
   */
  readRawDevelopment?(path: string): Promise<Blob>;
  synoFetchOriginal(path: string): Promise<string>;
  /** Downloads a remote image into the preview cache and answers a URL the page can fetch. */
  downloadImage(url: string): Promise<string>;
  fetchBlob(url: string): Promise<Blob>;
};

async function readLocal(deps: SourceDeps, path: string): Promise<Blob> {
  const direct = isRawFile(path) ? deps.readRawDevelopment : deps.readLocalFile;
  if (direct) {
    // Whatever stops the direct road (the file gone, a folder off the scope, a cache that cannot
    // be written) is told in the words of the native reader, which tries it again.
    const blob = await direct(path).catch(() => null);
    if (blob) return blob;
  }
  return dataUrlToBlob(await deps.readImageDataUrl(path));
}

export async function loadFotoSource(deps: SourceDeps, photo: EsteiraFoto): Promise<Blob> {
  const { fonte } = photo;
  if (fonte.syno) return readLocal(deps, await deps.synoFetchOriginal(fonte.syno.path));
  if ((fonte.tipo === "raw-local" || fonte.tipo === "jpeg-local") && fonte.localPath) return readLocal(deps, fonte.localPath);
  if (photo.urlOriginal) return deps.fetchBlob(await deps.downloadImage(photo.urlOriginal));
  throw new Error(SOURCE_NOT_FOUND);
}
