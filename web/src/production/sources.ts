// Reading a photo's original for rendering: from the NAS (fetched into the local cache), from a
// local file (camera-RAW files arrive developed as JPEG), or from the platform's object storage.

import { dataUrlToBlob } from "../imaging";
import type { EsteiraFoto } from "./state";

export const SOURCE_NOT_FOUND = "Arquivo fonte não encontrado.";

export type SourceDeps = {
  readImageDataUrl(path: string): Promise<string>;
  synoFetchOriginal(path: string): Promise<string>;
  /** Downloads a remote image into the preview cache and answers a URL the page can fetch. */
  downloadImage(url: string): Promise<string>;
  fetchBlob(url: string): Promise<Blob>;
};

export async function loadFotoSource(deps: SourceDeps, photo: EsteiraFoto): Promise<Blob> {
  const { fonte } = photo;
  if (fonte.syno) {
    const local = await deps.synoFetchOriginal(fonte.syno.path);
    return dataUrlToBlob(await deps.readImageDataUrl(local));
  }
  if ((fonte.tipo === "raw-local" || fonte.tipo === "jpeg-local") && fonte.localPath) {
    return dataUrlToBlob(await deps.readImageDataUrl(fonte.localPath));
  }
  if (photo.urlOriginal) return deps.fetchBlob(await deps.downloadImage(photo.urlOriginal));
  throw new Error(SOURCE_NOT_FOUND);
}
