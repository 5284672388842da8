// The print-folder operations of the image tools: the stored printer folder, the dialog that
// chooses it, the name of a printed photo and the target of an edited photo saved under a new
// name. The bridge, the dialogs and the storage come in as dependencies, so each window (and
// each test) gets its own.

import type { NativeDeps } from "../platform";
import { PRINT_DIR_KEY } from "../lib/storageKeys";

export { PRINT_DIR_KEY };

export type PrintFolderDeps = Pick<NativeDeps, "isDesktopApp" | "invoke" | "openDialog" | "saveDialog"> & {
  storage: Pick<Storage, "getItem" | "setItem" | "removeItem">;
};

export type SaveTarget = { dir: string; filename: string };

/** IMG_001.CR2 gives IMG_001.jpg; a name that is only an extension gives impressao.jpg. */
export function printFileName(name: string): string {
  const stem = name.replace(/\.[^.]+$/, "");
  return `${stem || "impressao"}.jpg`;
}

/** A data URL loses its head ("data:...,"); bare base64 stays as it is. */
export function stripDataUrlHead(payload: string): string {
  const comma = payload.indexOf(",");
  return payload.startsWith("data:") && comma >= 0 ? payload.slice(comma + 1) : payload;
}

/** Splits a chosen path at its last separator and makes sure the name ends as a JPEG. */
export function splitSaveTarget(path: string): SaveTarget {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const dir = cut >= 0 ? path.slice(0, cut) : "";
  const name = cut >= 0 ? path.slice(cut + 1) : path;
  return { dir, filename: /\.jpe?g$/i.test(name) ? name : `${name}.jpg` };
}

export function createPrintFolder(deps: PrintFolderDeps) {
  const getPrintDir = async (): Promise<string> => deps.storage.getItem(PRINT_DIR_KEY) ?? "";

  const setPrintDir = async (path?: string | null): Promise<void> => {
    if (path) deps.storage.setItem(PRINT_DIR_KEY, path);
    else deps.storage.removeItem(PRINT_DIR_KEY);
  };

  const choosePrintDir = async (): Promise<string | null> => {
    if (!deps.isDesktopApp) return null;
    const current = await getPrintDir();
    const chosen = await deps.openDialog({
      directory: true,
      multiple: false,
      title: "Escolha a pasta da impressora",
      ...(current ? { defaultPath: current } : {}),
    });
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!path) return null;
    await setPrintDir(path);
    return path;
  };

  const savePrintFile = (dir: string, filename: string, payload: string): Promise<string> =>
    deps.invoke("save_print_file", { dir, filename, dataBase64: stripDataUrlHead(payload) });

  const chooseSaveTarget = async (defaultPath: string): Promise<SaveTarget | null> => {
    if (!deps.isDesktopApp) return null;
    const chosen = await deps.saveDialog({
      title: "Salvar foto editada",
      defaultPath,
      filters: [{ name: "Imagem JPEG", extensions: ["jpg", "jpeg"] }],
    });
    return chosen ? splitSaveTarget(chosen) : null;
  };

  return { getPrintDir, setPrintDir, choosePrintDir, savePrintFile, printFileName, chooseSaveTarget };
}

export type PrintFolder = ReturnType<typeof createPrintFolder>;
