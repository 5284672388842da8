import { searchSize, windowsInPixels } from "./findTransparentWindows";

type Rect = [x: number, y: number, w: number, h: number];

/** An opaque art of w × h with the given rectangles cleared (alpha 0, or `alpha`). */
function art(width: number, height: number, holes: Rect[], alpha = 0) {
  const data = new Uint8ClampedArray(width * height * 4).fill(255);
  for (const [x0, y0, w, h] of holes)
    for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) data[(y * width + x) * 4 + 3] = alpha;
  return { width, height, data };
}

/** Transparent everywhere but the given opaque rectangles. */
function clearArt(width: number, height: number, solids: Rect[]) {
  const a = art(width, height, [[0, 0, width, height]]);
  for (const [x0, y0, w, h] of solids)
    for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) a.data[(y * width + x) * 4 + 3] = 255;
  return a;
}

describe("windowsInPixels", () => {
  it("gives a frame's two windows, not its transparent surround", () => {
    // A 100 × 100 art: a clear margin of 5 px, an opaque card, two clear windows in it.
    const frame = clearArt(100, 100, [[5, 5, 90, 90]]);
    for (const [x0, y0, w, h] of [[10, 10, 40, 30], [60, 50, 20, 20]] as Rect[])
      for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) frame.data[(y * 100 + x) * 4 + 3] = 0;
    expect(windowsInPixels(frame)).toEqual([
      { x: 0.1, y: 0.1, largura: 0.4, altura: 0.3, preenchimento: 1, area: 0.12 },
      { x: 0.6, y: 0.5, largura: 0.2, altura: 0.2, preenchimento: 1, area: 0.04 },
    ]);
  });

  it("keeps a region touching the border when it is the only one", () => {
    const margin = art(50, 40, [[0, 0, 50, 4]]);
    expect(windowsInPixels(margin)).toEqual([{ x: 0, y: 0, largura: 1, altura: 0.1, preenchimento: 1, area: 0.1 }]);
  });

  it("measures the fill of an L-shaped region against its box", () => {
    const l = art(10, 10, [[2, 2, 4, 1], [2, 3, 1, 3]]);
    const [w] = windowsInPixels(l);
    expect(w).toMatchObject({ x: 0.2, y: 0.2, largura: 0.4, altura: 0.4, preenchimento: 7 / 16, area: 0.07 });
  });

  it("ignores specks under 0.5 % and pixels at or above the alpha limit", () => {
    // 200 × 100 = 20,000 px: 0.5 % is 100 px. A 9 × 11 speck (99 px) is dropped, 10 × 10 is kept.
    const a = art(200, 100, [[10, 10, 9, 11], [50, 10, 10, 10]]);
    expect(windowsInPixels(a).map((w) => w.x)).toEqual([0.25]);
    expect(windowsInPixels(art(20, 20, [[5, 5, 10, 10]], 24))).toEqual([]);
    expect(windowsInPixels(art(20, 20, [[5, 5, 10, 10]], 23))).toHaveLength(1);
  });

  it("keeps the 6 largest of more windows, largest first", () => {
    const holes: Rect[] = Array.from({ length: 8 }, (_, i) => [2 + i * 12, 10, 10, 10 + i * 5] as Rect);
    const found = windowsInPixels(art(100, 100, holes));
    expect(found).toHaveLength(6);
    expect(found.map((w) => Math.round(w.x * 100))).toEqual([86, 74, 62, 50, 38, 26]);
  });

  it("fills a wholly transparent 600 × 600 art without recursion", () => {
    const [w, ...rest] = windowsInPixels(art(600, 600, [[0, 0, 600, 600]]));
    expect(rest).toEqual([]);
    expect(w).toEqual({ x: 0, y: 0, largura: 1, altura: 1, preenchimento: 1, area: 1 });
  });

  it("does not join regions that touch only at a corner", () => {
    const diagonal = art(20, 20, [[2, 2, 5, 5], [7, 7, 5, 5]]);
    expect(windowsInPixels(diagonal)).toHaveLength(2);
  });
});

it.each([
  [1200, 800, 600, 400],
  [300, 200, 300, 200],
  [3000, 2, 600, 1],
  [2480, 3508, 424, 600],
])("searchSize(%i × %i) is %i × %i", (w, h, ww, wh) => expect(searchSize(w, h)).toEqual({ width: ww, height: wh }));
