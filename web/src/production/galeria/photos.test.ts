import { defaultEsteiraState } from "../state";
import { isInFolder, photosFromFiles } from "./photos";

describe("the gallery flow's photos", () => {
  it("numbers new files on from the largest number and skips files already listed", () => {
    const first = photosFromFiles([], ["/a/IMG_1.CR3", "/a/IMG_2.jpg"]);
    expect(first.map((f) => [f.selecaoFotoId, f.nomeArquivo, f.fonte.tipo])).toEqual([[1, "IMG_1.CR3", "raw-local"], [2, "IMG_2.jpg", "jpeg-local"]]);
    const more = photosFromFiles([{ ...first[1]!, selecaoFotoId: 7 }], ["/a/IMG_2.jpg", "/a/b/IMG_3.png"]);
    expect(more.map((f) => [f.selecaoFotoId, f.fonte.localPath])).toEqual([[8, "/a/b/IMG_3.png"]]);
    expect(defaultEsteiraState().fotos).toEqual([]);
  });

  it.each([
    ["/a/b/x.jpg", "/a", true],
    ["/a/x.jpg", "/a/", true],
    ["/ab/x.jpg", "/a", false],
    ["C:\\fotos\\x.jpg", "C:\\fotos", true],
    [undefined, "/a", false],
  ])("%s is in %s: %s", (path, folder, inside) => expect(isInFolder(path, folder)).toBe(inside));
});
