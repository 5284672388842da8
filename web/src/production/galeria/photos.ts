// The gallery flow's photos: local files numbered within the flow, added by folder and removed by
// folder or one by one.

import { baseName } from "../../lib/format";
import { isRawPath } from "../matching";
import type { EsteiraFoto } from "../state";

/** Photos for the listed files not yet in the flow, numbered on from the next free number. */
export function photosFromFiles(existing: readonly EsteiraFoto[], files: readonly string[]): EsteiraFoto[] {
  const known = new Set(existing.map((f) => f.fonte.localPath));
  let next = existing.reduce((max, f) => Math.max(max, f.selecaoFotoId), 0) + 1;
  return files
    .filter((path) => !known.has(path))
    .map((path) => ({
      selecaoFotoId: next++,
      nomeArquivo: baseName(path),
      urlThumbnail: null,
      urlOriginal: null,
      fonte: { tipo: isRawPath(path) ? "raw-local" : "jpeg-local", localPath: path },
      adj: null,
      decisao: "editar",
    }));
}

/** Whether a file lies in a folder (at any depth); the folder's trailing separator is ignored. */
export function isInFolder(path: string | undefined, folder: string): boolean {
  if (!path) return false;
  const base = folder.replace(/[/\\]+$/, "");
  return path === base || path.startsWith(`${base}/`) || path.startsWith(`${base}\\`);
}
