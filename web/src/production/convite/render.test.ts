import { afterEach, describe, expect, it, vi } from "vitest";
import type { ImageLoader } from "./imageCache";
import { defaultConviteLayout, newElement } from "./layout";
import { applyPixelFilters, fitImage, layoutText, renderConvite, renderConviteBlob, type MeasureText } from "./render";
import { defaultFiltro } from "./layout";
import type { ConviteItem, ConviteLayout } from "./types";

describe("fitImage", () => {
  // A 200 × 100 image into a 100 × 100 box.
  it.each([
    ["cover", 1, 0, 0, { x: -50, y: 0, w: 200, h: 100 }],
    ["contain", 1, 0, 0, { x: 0, y: 25, w: 100, h: 50 }],
    ["esticar", 3, 1, 1, { x: 0, y: 0, w: 100, h: 100 }],
    ["cover", 1, 1, 0, { x: 0, y: 0, w: 200, h: 100 }],
    ["cover", 1, -1, 0, { x: -100, y: 0, w: 200, h: 100 }],
    ["contain", 1, 0, 1, { x: 0, y: 50, w: 100, h: 50 }],
    ["cover", 2, 0, 0, { x: -150, y: -50, w: 400, h: 200 }],
    ["cover", 0, 0, 0, { x: 45, y: 47.5, w: 10, h: 5 }],
  ] as const)("%s zoom %d offsets %d,%d", (encaixe, zoom, ox, oy, expected) => {
    const r = fitImage(200, 100, 100, 100, encaixe, zoom, ox, oy);
    expect({ x: +r.x.toFixed(6), y: +r.y.toFixed(6), w: +r.w.toFixed(6), h: +r.h.toFixed(6) }).toEqual(expected);
  });
});

describe("layoutText", () => {
  // A proportional font: every character is half the size wide.
  const measure: MeasureText = (text, size) => text.length * size * 0.5;
  const el = { tamanho: 72, alturaLinha: 1, autoAjuste: true, quebrar: false };

  it("keeps the size when the text fits", () => {
    expect(layoutText("Ana", { w: 200, h: 100 }, el, 72, measure)).toEqual({ sizePx: 72, lines: ["Ana"] });
  });

  it("shrinks a long name in 4% steps until it fits", () => {
    const { sizePx, lines } = layoutText("Maria Eduarda", { w: 300, h: 100 }, el, 72, measure);
    expect(lines).toEqual(["Maria Eduarda"]);
    expect(measure("Maria Eduarda", sizePx)).toBeLessThanOrEqual(300);
    expect(measure("Maria Eduarda", sizePx / 0.96)).toBeGreaterThan(300);
  });

  it("stops at a quarter of the size, and overflows without auto-fit", () => {
    const long = "x".repeat(400);
    expect(layoutText(long, { w: 100, h: 100 }, el, 72, measure).sizePx).toBeCloseTo(18);
    expect(layoutText(long, { w: 100, h: 100 }, { ...el, tamanho: 4 }, 72, measure).sizePx).toBeCloseTo(2);
    expect(layoutText(long, { w: 100, h: 100 }, { ...el, autoAjuste: false }, 72, measure).sizePx).toBe(72);
  });

  it("wraps at word boundaries and keeps the text's own lines", () => {
    const { lines } = layoutText("um dois tres\nquatro", { w: 40, h: 1000 }, { ...el, tamanho: 10, quebrar: true }, 72, measure);
    expect(lines).toEqual(["um dois", "tres", "quatro"]);
  });

  it("shrinks for height when wrapped lines stack too high", () => {
    const { sizePx, lines } = layoutText("aa bb cc dd", { w: 20, h: 20 }, { ...el, tamanho: 10, quebrar: true }, 72, measure);
    expect(lines.length * sizePx).toBeLessThanOrEqual(20);
  });
});

describe("applyPixelFilters", () => {
  const px = (r: number, g: number, b: number) => new Uint8ClampedArray([r, g, b, 255]);
  it.each([
    ["brilho", { brilho: 1.5 }, [100, 50, 200], [150, 75, 255]],
    ["contraste", { contraste: 0 }, [10, 200, 90], [128, 128, 128]],
    ["saturação zero", { saturacao: 0 }, [255, 0, 0], [54, 54, 54]],
    ["sépia", { sepia: 1 }, [100, 100, 100], [135, 120, 94]],
  ])("%s", (_, change, input, expected) => {
    const data = px(input[0]!, input[1]!, input[2]!);
    applyPixelFilters(data, 1, 1, { ...defaultFiltro(), ...change }, 0);
    expect([...data.slice(0, 3)]).toEqual(expected);
  });

  it("blurs a lone bright pixel into its neighbours, keeping transparent ones colourless", () => {
    const w = 9;
    const data = new Uint8ClampedArray(w * w * 4);
    for (let p = 0; p < w * w; p++) data[p * 4 + 3] = 255;
    data[(4 * w + 4) * 4] = 255;
    applyPixelFilters(data, w, w, defaultFiltro(), 2);
    const red = (x: number, y: number) => data[(y * w + x) * 4]!;
    expect(red(4, 4)).toBeLessThan(255);
    expect(red(5, 4)).toBeGreaterThan(0);
    expect(red(5, 4)).toBe(red(3, 4));
  });
});

// A 2D context that records what is drawn; text is as wide as it is long times half its size.
function recordingContext() {
  const calls: Array<[string, unknown[]]> = [];
  const state: Record<string | symbol, unknown> = { font: "10px serif", globalAlpha: 1 };
  const ctx = new Proxy(state, {
    get(target, key) {
      if (key === "measureText") {
        return (t: string) => ({ width: t.length * parseFloat(/(\d+(\.\d+)?)px/.exec(String(target.font))![1]!) * 0.5 });
      }
      if (key === "getImageData") return (_x: number, _y: number, w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4) });
      if (key in target) return target[key];
      return (...args: unknown[]) => {
        calls.push([String(key), args]);
      };
    },
    set(target, key, value) {
      target[key] = value;
      calls.push([`set ${String(key)}`, [value]]);
      return true;
    },
  });
  return { ctx, calls };
}

describe("renderConvite", () => {
  afterEach(() => vi.restoreAllMocks());

  const contexts: Array<ReturnType<typeof recordingContext>> = [];
  const useRecordingCanvases = () => {
    contexts.length = 0;
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function () {
      const rec = recordingContext();
      contexts.push(rec);
      return rec.ctx as unknown as CanvasRenderingContext2D;
    } as never);
  };
  const loader = (fail: string[] = []): ImageLoader => ({
    load: async (src) => {
      if (fail.includes(src)) throw new Error("Não foi possível carregar a imagem.");
      return { image: { src } as unknown as CanvasImageSource, width: 100, height: 100 };
    },
    localUrl: (path) => `asset://localhost/${path}`,
  });
  const drawnSources = (calls: Array<[string, unknown[]]>) =>
    calls.filter(([name]) => name === "drawImage").map(([, args]) => (args[0] as { src?: string }).src ?? "layer");
  const row: ConviteItem = {
    id: "u1", formandoId: 1, formandoNome: "Ana", nomeConvite: null, email: null, turmaNome: null, turmaCodigo: null, selecaoId: null,
    fotos: [{ fotoId: 1, nomeArquivo: "a.jpg", url: "https://x/o.jpg", thumbUrl: "https://x/t.jpg", origem: "convite" }],
    enquadramento: {}, overrides: {}, incluir: true,
  };
  const layoutWith = (change: (l: ConviteLayout) => ConviteLayout) => change(defaultConviteLayout({ id: 1, nome: "Medicina 2026" }));

  it("sizes the canvas with the bleed and draws an art on top after the photo", async () => {
    useRecordingCanvases();
    const layout = layoutWith((l) => ({ ...l, pagina: { ...l.pagina, sangria: 3 }, arte: { ...l.arte, dataUrl: "data:arte", camada: "frente" } }));
    const canvas = await renderConvite(layout, row, { dpi: 25.4, imagens: loader() });
    expect([canvas.width, canvas.height]).toEqual([106, 156]);
    const main = contexts[0]!.calls;
    // The photo is fitted on a layer of its own, laid down before the art.
    expect(drawnSources(main)).toEqual(["layer", "data:arte"]);
    expect(drawnSources(contexts[1]!.calls)).toEqual(["https://x/t.jpg"]);
  });

  it("falls back to the next photo source, originals first in high quality", async () => {
    useRecordingCanvases();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await renderConvite(layoutWith((l) => l), row, { dpi: 25.4, alta: true, imagens: loader(["https://x/o.jpg"]) });
    expect(drawnSources(contexts[1]!.calls)).toEqual(["https://x/t.jpg"]);
    expect(warn).toHaveBeenCalledWith("[convite] fonte indisponível para", "Ana", "https://x/o.jpg", "— tentando a próxima");
  });

  it("shows the dashed placeholder for a missing photo and still draws the texts", async () => {
    useRecordingCanvases();
    await renderConvite(layoutWith((l) => l), { ...row, fotos: [] }, { dpi: 25.4, imagens: loader() });
    const main = contexts[0]!.calls;
    expect(main).toContainEqual(["set fillStyle", ["rgba(120,130,150,0.18)"]]);
    expect(main.find(([name]) => name === "setLineDash")?.[1]).toEqual([[2, 2]]);
    // The class line has letter spacing: it is drawn a character at a time.
    const texts = main.filter(([name]) => name === "fillText").map(([, a]) => a[0]);
    expect(texts[0]).toBe("Ana");
    expect(texts.slice(1).join("")).toBe("MEDICINA 2026");
  });

  it("skips an element that fails and draws the rest", async () => {
    useRecordingCanvases();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const layout = layoutWith((l) => ({
      ...l, elementos: [newElement("imagem", { fonte: "https://x/quebrada.png" }), newElement("texto", { texto: "depois" })],
    }));
    await renderConvite(layout, null, { dpi: 25.4, imagens: loader(["https://x/quebrada.png"]) });
    expect(contexts[0]!.calls.filter(([name]) => name === "fillText").map(([, a]) => a[0])).toEqual(["depois"]);
    expect(warn).toHaveBeenCalled();
  });

  it("asks for a proof's photo at the size it draws and keeps it; an output's at full size, let go once drawn", async () => {
    useRecordingCanvases();
    const asked: Array<[string, number | undefined]> = [];
    const forgotten: string[] = [];
    const recording: ImageLoader = {
      load: async (src, lado) => {
        asked.push([src, lado]);
        return { image: { src } as unknown as CanvasImageSource, width: 6000, height: 4000 };
      },
      localUrl: (path) => `asset://localhost/${path}`,
      forget: (src) => forgotten.push(src),
    };
    const layout = layoutWith((l) => l);
    const foto = layout.elementos.find((e) => e.tipo === "foto")!;
    const zoomed = { ...row, enquadramento: { [foto.id]: { zoom: 2, offsetX: 0, offsetY: 0 } } };
    await renderConvite(layout, zoomed, { dpi: 25.4, alta: true, reduzir: true, imagens: recording });
    expect(asked).toEqual([["https://x/o.jpg", Math.ceil(Math.max(foto.largura, foto.altura) * 2)]]);
    expect(forgotten).toEqual([]);

    asked.length = 0;
    vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation(function (done: BlobCallback) {
      done(new Blob(["jpeg"]));
    });
    await renderConviteBlob(layout, zoomed, { formato: "jpg", dpi: 300, imagens: recording });
    expect(asked).toEqual([["https://x/o.jpg", undefined]]);
    expect(forgotten).toEqual(["https://x/o.jpg"]);
  });

  it("fails without a 2D context", async () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    await expect(renderConvite(layoutWith((l) => l), null, { imagens: loader() })).rejects.toThrow("Canvas indisponível.");
  });
});
