import {
  addElement,
  applyArt,
  duplicateElement,
  fitPhotosToWindows,
  formatOfPage,
  formatSize,
  imageElementSize,
  stepArt,
  toPickerColour,
} from "./editorOps";
import type { TransparentWindow } from "./findTransparentWindows";
import { artIndex, defaultConviteLayout } from "./layout";
import type { ConviteLayout, FotoElemento } from "./types";

const win = (x: number, y: number, largura: number, altura: number): TransparentWindow => ({
  x, y, largura, altura, preenchimento: 1, area: largura * altura,
});

// Photo, name and class texts on a 100 × 150 page; the art at the bottom.
const base = (): ConviteLayout => defaultConviteLayout({ id: 7, nome: "Medicina 2026" });

describe("fitPhotosToWindows", () => {
  it("moves the photo into the largest window and adds photos for the others, under the art", () => {
    const layout = { ...base(), arte: { ...base().arte, dataUrl: "data:image/png;base64,x", largura: 1000, altura: 1500 } };
    const photo = layout.elementos[0] as FotoElemento;
    const out = fitPhotosToWindows(layout, [win(0.1, 0.1, 0.5, 0.4), win(0.6, 0.6, 0.3, 0.2), win(0.05, 0.8, 0.2, 0.1)]);

    const photos = out.elementos.filter((e): e is FotoElemento => e.tipo === "foto");
    expect(photos.map((p) => [p.nome, p.indiceFoto, p.x, p.y, p.largura, p.altura])).toEqual([
      ["Foto do formando", 0, 9, 14, 52, 62],
      ["Foto no vazado 2", 1, 59, 89, 32, 32],
      ["Foto no vazado 3", 2, 4, 119, 22, 17],
    ]);
    expect(photos[0]).toMatchObject({ id: photo.id, encaixe: "cover", forma: "retangulo", raio: 0, zoom: photo.zoom });
    expect(out.elementos.map((e) => e.nome)).toEqual(["Foto do formando", "Nome", "Turma", "Foto no vazado 2", "Foto no vazado 3"]);
    expect(out.arte).toMatchObject({ camada: "frente" });
    expect(artIndex(out)).toBe(5);
    expect(layout.elementos[0]).toBe(photo);
  });

  it("takes the bleed off and places a square art without a size by the art's fit", () => {
    const layout = base();
    layout.pagina = { ...layout.pagina, largura: 96, altura: 146, sangria: 2 };
    layout.arte = { ...layout.arte, encaixe: "contain" };
    // 1000 × 1000 contained in 100 × 150: a 100 mm square 25 mm from the top of the bleed.
    const [photo] = fitPhotosToWindows(layout, [win(0.25, 0.5, 0.5, 0.25)]).elementos;
    expect(photo).toMatchObject({ x: 22, y: 72, largura: 52, altura: 27 });
  });
});

it("turns a portrait page for a landscape art and clamps every element inside it", () => {
  const layout = base();
  const { layout: out, turnedTo } = applyArt(layout, "data:image/png;base64,AA", 1800, 1200);
  expect(turnedTo).toBe("paisagem");
  expect(out.pagina).toMatchObject({ largura: 150, altura: 100 });
  expect(out.arte).toMatchObject({ dataUrl: "data:image/png;base64,AA", url: null, s3Key: null, largura: 1800, altura: 1200 });
  // The photo (10, 10, 80 × 100) no longer fits 100 mm of height; the texts sat below 100 mm.
  expect(out.elementos.map((e) => [e.x, e.y, e.largura, e.altura])).toEqual([
    [10, 0, 80, 100],
    [10, 86, 80, 14],
    [10, 92, 80, 8],
  ]);
  expect(applyArt(layout, "data:,", 1000, 1000).turnedTo).toBeNull();
});

it("adds elements centred on top, photos with the next index, under an art on top", () => {
  let layout = base();
  layout.arte = { ...layout.arte, camada: "frente" };
  const added = addElement(layout, "foto");
  layout = added.layout;
  const photo = layout.elementos.at(-1) as FotoElemento;
  expect(photo).toMatchObject({ id: added.id, indiceFoto: 1, x: 25, y: 50, largura: 50, altura: 50 });
  expect(artIndex(layout)).toBe(4);
  const text = addElement(layout, "texto").layout.elementos.at(-1);
  expect(text).toMatchObject({ texto: "{nome}", x: 15, y: 69 });

  const copy = duplicateElement(layout, photo.id);
  expect(copy?.layout.elementos.at(-1)).toMatchObject({ nome: "Foto 2 (cópia)", x: 30, y: 55, indiceFoto: 1 });
  expect(copy?.id).not.toBe(photo.id);
});

it("moves the art through the layers, a frame on top and a background elsewhere", () => {
  const layout = base();
  const up = stepArt(stepArt(stepArt(layout, 1), 1), 1);
  expect([artIndex(up), up.arte.camada]).toEqual([3, "frente"]);
  expect(stepArt(up, 1)).toMatchObject({ arte: { ordem: 3 } });
  const down = stepArt(up, -1);
  expect([artIndex(down), down.arte.camada]).toEqual([2, "fundo"]);
});

it("sizes an image element to 50 mm or 60 % of the page", () => {
  expect(imageElementSize(100, 400, 300)).toEqual({ largura: 50, altura: 37.5 });
  expect(imageElementSize(50, 300, 1000)).toEqual({ largura: 30, altura: 100 });
  expect(imageElementSize(100, 3, 1)).toEqual({ largura: 50, altura: 16.7 });
});

it("matches a ready format in either orientation and sizes one in the page's", () => {
  expect(formatOfPage({ largura: 150, altura: 100 })).toBe(0);
  expect(formatOfPage({ largura: 101, altura: 150 })).toBe(-1);
  expect(formatSize({ largura: 210, altura: 297 }, { largura: 150, altura: 100 })).toEqual({ largura: 297, altura: 210 });
  expect(formatSize({ largura: 90, altura: 50 }, { largura: 100, altura: 150 })).toEqual({ largura: 50, altura: 90 });
});

it.each([
  ["#AbC", "#aabbcc"],
  ["#1a2B3c", "#1a2b3c"],
  ["rgba(0,0,0,0.35)", "#000000"],
  ["rgb(255, 128, 1)", "#ff8001"],
  ["gold", "#000000"],
  [null, "#000000"],
])("toPickerColour(%s) is %s", (value, want) => expect(toPickerColour(value)).toBe(want));

