import { matchOriginals, stemOf, findLocalOriginals, type ImageMatch, type MatchDeps } from "./matching";
import type { EsteiraFoto } from "./state";

const foto = (id: number, nomeArquivo: string, urlOriginal: string | null = null): EsteiraFoto => ({
  selecaoFotoId: id, nomeArquivo, urlThumbnail: null, urlOriginal, fonte: { tipo: "nao-encontrada" }, adj: null, decisao: "editar",
});
const m = (path: string, isRaw: boolean): ImageMatch => {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return { path, stem: stemOf(name), isRaw };
};

function deps(local: ImageMatch[], nas: ImageMatch[] | null) {
  const asked: { local: string[][]; nas: string[][] } = { local: [], nas: [] };
  const d: MatchDeps = {
    isDesktopApp: true,
    findImagesByStems: async (_dirs, stems) => (asked.local.push(stems), local),
    synoFindByStems: nas && (async (stems) => (asked.nas.push(stems), nas)),
  };
  return { d, asked };
}

describe("matching photos with their originals", () => {
  it.each([
    ["IMG_0001.jpg", "img_0001"],
    ["IMG_0001_original.JPG", "img_0001"],
    ["foto.final.tif", "foto.final"],
    ["semextensao", "semextensao"],
  ])("the stem of %s is %s", (name, stem) => expect(stemOf(name)).toBe(stem));

  it("prefers the local camera-RAW file and lists every match", async () => {
    const { d, asked } = deps([m("/a/IMG_0001.CR2", true), m("/a/img_0001.jpg", false)], []);
    const [photo] = await matchOriginals(d, [foto(1, "IMG_0001.jpg")], ["/a"]);
    expect(photo!.fonte).toEqual({ tipo: "raw-local", localPath: "/a/IMG_0001.CR2", candidatos: ["/a/IMG_0001.CR2", "/a/img_0001.jpg"] });
    expect(asked.local).toEqual([["img_0001"]]);
    expect(asked.nas).toEqual([]);
  });

  it("asks the NAS only for stems without a local match, and a local JPEG beats a NAS RAW", async () => {
    const { d, asked } = deps([m("/a/IMG_1.jpg", false)], [m("/photo/IMG_1.CR3", true), m("/photo/IMG_2.CR3", true)]);
    const photos = await matchOriginals(d, [foto(1, "IMG_1.jpg"), foto(2, "IMG_2.jpg"), foto(3, "IMG_3.jpg", "https://s3/x.jpg"), foto(4, "IMG_4.jpg")], ["/a"]);
    expect(asked.nas).toEqual([["img_2", "img_3", "img_4"]]);
    expect(photos.map((p) => p.fonte)).toEqual([
      { tipo: "jpeg-local", localPath: "/a/IMG_1.jpg" },
      { tipo: "raw-local", syno: { path: "/photo/IMG_2.CR3", isRaw: true } },
      { tipo: "s3" },
      { tipo: "nao-encontrada" },
    ]);
  });

  it("searches nothing without folders and NAS", async () => {
    const { d, asked } = deps([], null);
    const photos = await matchOriginals(d, [foto(1, "a.jpg", "https://s3/a.jpg"), foto(2, "b.jpg")], []);
    expect(photos.map((p) => p.fonte.tipo)).toEqual(["s3", "nao-encontrada"]);
    expect(asked).toEqual({ local: [], nas: [] });
  });

  it("gives up a local search after 120 seconds", async () => {
    let fire: () => void = () => {};
    const d: MatchDeps = {
      isDesktopApp: true,
      findImagesByStems: () => new Promise(() => {}),
      synoFindByStems: null,
      setTimeout: (fn, ms) => (expect(ms).toBe(120_000), (fire = fn)),
      clearTimeout: () => {},
    };
    const search = findLocalOriginals(d, ["/mnt/rede"], ["a"]);
    fire();
    await expect(search).rejects.toThrow("A busca nas pastas demorou demais. Verifique se o volume está acessível.");
  });
});
