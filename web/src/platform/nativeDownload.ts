// The page's side of the native downloads: save dialogs in front of the download commands, text
// files through save_text_file, and the clipboard. The native helpers are handed in, so the module
// holds no state of its own and tests give it a fake.

import type { NativeDeps } from "./nativeDeps";

export type ZipFile = { url: string; name: string };
export type ZipProgress = { done: number; total: number; currentName: string };

export type DownloadDeps = Pick<NativeDeps, "invoke" | "channel" | "saveDialog"> & {
  clipboard?: { writeText(text: string): Promise<void> } | null;
  document?: Document;
};

export interface NativeDownload {
  downloadPhotosZip(files: ZipFile[], defaultName: string, onProgress?: (p: ZipProgress) => void): Promise<boolean>;
  downloadFileAs(url: string, name: string): Promise<boolean>;
  saveTextFileAs(defaultName: string, content: string, ext?: string): Promise<boolean>;
  copyText(text: string): Promise<void>;
}

const baseNameOf = (name: string) => name.slice(Math.max(name.lastIndexOf("/"), name.lastIndexOf("\\")) + 1);

// " (k)" before the last dot of the file's own name, or at the end when that dot starts the name.
function withCount(name: string, k: number): string {
  const baseStart = name.length - baseNameOf(name).length;
  const dot = name.lastIndexOf(".");
  if (dot > baseStart) return `${name.slice(0, dot)} (${k})${name.slice(dot)}`;
  return `${name} (${k})`;
}

// Gives repeated names (compared in lower case) a count: foto.jpg, FOTO.jpg, foto.jpg become
// foto.jpg, FOTO (1).jpg, foto (2).jpg. The archive keeps only a name's last path segment, so
// names are compared on that; and a count is skipped when its name is taken already, so no two
// members of the archive can end up with one name.
export function makeUniqueNames<T extends { name: string }>(files: T[]): T[] {
  const taken = new Set<string>();
  const repeats = new Map<string, number>();
  const keyOf = (name: string) => baseNameOf(name).toLowerCase();
  return files.map((file) => {
    const key = keyOf(file.name);
    if (!taken.has(key)) {
      taken.add(key);
      return file;
    }
    let k = repeats.get(key) ?? 0;
    let name: string;
    do {
      k += 1;
      name = withCount(file.name, k);
    } while (taken.has(keyOf(name)));
    repeats.set(key, k);
    taken.add(keyOf(name));
    return { ...file, name };
  });
}

// The extension a file is offered under: the text after the name's last dot, "jpg" without one.
export function extensionFor(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot >= 0 ? name.slice(dot + 1) : "jpg";
}

// The dialog's extension is added when the chosen name does not end with it, as the save panel of
// the original platform does.
export function withExtension(path: string, ext: string): string {
  if (!ext || baseNameOf(path).toLowerCase().endsWith(`.${ext.toLowerCase()}`)) return path;
  return `${path}.${ext}`;
}

async function chooseDestination(bridge: DownloadDeps, defaultPath: string, ext: string): Promise<string | null> {
  const path = await bridge.saveDialog({ defaultPath, filters: [{ name: ext.toUpperCase(), extensions: [ext] }] });
  return path ? withExtension(path, ext) : null;
}

export function createNativeDownload(bridge: DownloadDeps): NativeDownload {
  return {
    async downloadPhotosZip(files, defaultName, onProgress) {
      const destPath = await chooseDestination(bridge, defaultName, "zip");
      if (!destPath) return false;
      const channel = bridge.channel<ZipProgress>((p) => onProgress?.(p));
      try {
        await bridge.invoke("download_photos_zip", { files: makeUniqueNames(files), destPath, onProgress: channel });
      } finally {
        channel.close();
      }
      return true;
    },

    async downloadFileAs(url, name) {
      const destPath = await chooseDestination(bridge, name, extensionFor(name));
      if (!destPath) return false;
      await bridge.invoke("download_file_to", { url, destPath });
      return true;
    },

    async saveTextFileAs(defaultName, content, ext = "csv") {
      const destPath = await chooseDestination(bridge, defaultName, ext);
      if (!destPath) return false;
      await bridge.invoke("save_text_file", { destPath, content });
      return true;
    },

    async copyText(text) {
      try {
        if (!bridge.clipboard) throw new Error("no clipboard");
        await bridge.clipboard.writeText(text);
      } catch {
        const doc = bridge.document ?? document;
        const area = doc.createElement("textarea");
        area.value = text;
        area.style.position = "fixed";
        area.style.opacity = "0";
        doc.body.appendChild(area);
        area.select();
        try {
          doc.execCommand("copy");
        } finally {
          doc.body.removeChild(area);
        }
      }
    },
  };
}
