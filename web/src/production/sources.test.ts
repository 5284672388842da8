import { describe, expect, it } from "vitest";
import { loadFotoSource, type SourceDeps } from "./sources";
import type { EsteiraFoto } from "./state";

const textOf = (blob: Blob) =>
  new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });

const photo = (fonte: EsteiraFoto["fonte"]): EsteiraFoto => ({
  selecaoFotoId: 1,
  nomeArquivo: "IMG_1.jpg",
  urlThumbnail: null,
  urlOriginal: null,
  fonte,
  adj: null,
  decisao: "editar",
});

// A source read from where each road puts it, with the roads it took.
function deps(options: { localFails?: boolean } = {}) {
  const roads: string[] = [];
  const d: SourceDeps = {
    readImageDataUrl: async (path) => {
      roads.push(`data-url ${path}`);
      return `data:image/jpeg;base64,${btoa("native")}`;
    },
    readLocalFile: async (path) => {
      roads.push(`file ${path}`);
      if (options.localFails) throw new Error("Falha ao ler o arquivo (403)");
      return new Blob(["disk"], { type: "image/jpeg" });
    },
    readRawDevelopment: async (path) => {
      roads.push(`developed ${path}`);
      if (options.localFails) throw new Error("Falha ao ler o arquivo (403)");
      return new Blob(["developed"], { type: "image/jpeg" });
    },
    synoFetchOriginal: async (path) => `/cache/syno${path}`,
    downloadImage: async () => "",
    fetchBlob: async () => new Blob(),
  };
  return { d, roads };
}

describe("loadFotoSource", () => {
  it.each([
    ["a local JPEG is read from disk, not as a data URL", photo({ tipo: "jpeg-local", localPath: "/fotos/IMG_1.jpg" }), {},
      ["file /fotos/IMG_1.jpg"], "disk"],
    ["a JPEG fetched from the NAS is read from the local cache", photo({ tipo: "jpeg-local", syno: { path: "/f/IMG_1.JPG", isRaw: false } }), {},
      ["file /cache/syno/f/IMG_1.JPG"], "disk"],
    ["a RAW file is developed by the native side into a file", photo({ tipo: "raw-local", localPath: "/fotos/IMG_1.CR2" }), {},
      ["developed /fotos/IMG_1.CR2"], "developed"],
    ["a RAW file from the NAS too", photo({ tipo: "raw-local", syno: { path: "/f/IMG_1.NEF", isRaw: true } }), {},
      ["developed /cache/syno/f/IMG_1.NEF"], "developed"],
    ["a development the page cannot read goes the native way", photo({ tipo: "raw-local", localPath: "/fotos/IMG_1.CR2" }), { localFails: true },
      ["developed /fotos/IMG_1.CR2", "data-url /fotos/IMG_1.CR2"], "native"],
    ["a file the direct road cannot read goes the native way", photo({ tipo: "jpeg-local", localPath: "/fotos/IMG_1.jpg" }), { localFails: true },
      ["file /fotos/IMG_1.jpg", "data-url /fotos/IMG_1.jpg"], "native"],
  ])("%s", async (_what, foto, options, roads, text) => {
    const { d, roads: taken } = deps(options);
    const blob = await loadFotoSource(d, foto);
    expect(taken).toEqual(roads);
    expect(await textOf(blob)).toBe(text);
  });

  it("reads through the native side alone where no direct road is given", async () => {
    const { d, roads } = deps();
    delete d.readLocalFile;
    delete d.readRawDevelopment;
    await loadFotoSource(d, photo({ tipo: "jpeg-local", localPath: "/fotos/IMG_1.jpg" }));
    await loadFotoSource(d, photo({ tipo: "raw-local", localPath: "/fotos/IMG_1.CR2" }));
    expect(roads).toEqual(["data-url /fotos/IMG_1.jpg", "data-url /fotos/IMG_1.CR2"]);
  });
});
