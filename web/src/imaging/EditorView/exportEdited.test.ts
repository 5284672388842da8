import { describe, expect, it } from "vitest";
import { normalizeAdjustments } from "../engine";
import { exportDoneText, exportEdited, exportNames } from "./exportEdited";
import { createThumbQueue } from "./thumbQueue";

const photo = (path: string) => ({ id: path, path, name: path.split("/").pop()! });

describe("export", () => {
  it("gives repeated names their own suffix and never lands on a source photo", () => {
    const photos = ["/a/IMG_1.CR2", "/b/IMG_1.JPG", "/a/IMG_2.jpg", "/a/IMG_1.cr3"].map(photo);
    expect(exportNames(photos, "/a", photos.map((p) => p.path))).toEqual(["IMG_1.jpg", "IMG_1 (2).jpg", "IMG_2 (2).jpg", "IMG_1 (3).jpg"]);
    expect(exportNames([photo("/a/x.png")], "/out/", [])).toEqual(["x.jpg"]);
  });

  it("renders each edited photo, counts a failure and goes on", async () => {
    const photos = ["/f/a.jpg", "/f/broken.jpg", "/f/c.jpg"].map(photo);
    const written: [string, string, string][] = [];
    const progress: string[] = [];
    const edits = Object.fromEntries(photos.map((p) => [p.id, normalizeAdjustments({ autoLevels: false, exposure: 100 })]));
    const result = await exportEdited(photos, edits, "/out", [], {
      readImageDataUrl: async (path) => {
        if (path.includes("broken")) throw new Error("Não foi possível ler a imagem: x");
        return `data:${path}`;
      },
      decode: async () => ({ data: new Uint8ClampedArray([100, 50, 25, 255]), width: 1, height: 1 }) as ImageData,
      encode: async (image) => `data:image/jpeg;base64,${[...image.data].join(",")}`,
      savePrintFile: async (dir, name, payload) => {
        written.push([dir, name, payload]);
        return `${dir}/${name}`;
      },
    }, (done, total) => progress.push(`${done}/${total}`));
    expect(result).toEqual({ ok: 2, failed: 1 });
    expect(written).toEqual([
      ["/out", "a.jpg", "data:image/jpeg;base64,200,100,50,255"],
      ["/out", "c.jpg", "data:image/jpeg;base64,200,100,50,255"],
    ]);
    expect(progress).toEqual(["0/3", "1/3", "2/3", "3/3"]);
    expect([exportDoneText(2, 3), exportDoneText(3, 3)]).toEqual(["2 de 3 exportadas (algumas falharam).", "3 foto(s) exportada(s) em alta."]);
  });
});

describe("RAW thumbnails", () => {
  it("render three at a time and once per path", async () => {
    const started: string[] = [];
    const gates = new Map<string, () => void>();
    const queue = createThumbQueue((path) => {
      started.push(path);
      return new Promise((resolve) => gates.set(path, () => resolve(`thumb:${path}`)));
    });
    const all = ["a", "b", "c", "d", "a"].map((p) => queue.load(p));
    await Promise.resolve();
    expect(started).toEqual(["a", "b", "c"]);
    gates.get("b")!();
    await expect(all[1]).resolves.toBe("thumb:b");
    await Promise.resolve();
    expect(started).toEqual(["a", "b", "c", "d"]);
    gates.forEach((open) => open());
    await expect(Promise.all(all)).resolves.toEqual(["thumb:a", "thumb:b", "thumb:c", "thumb:d", "thumb:a"]);
  });
});
