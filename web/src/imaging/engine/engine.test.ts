import { createHash } from "node:crypto";
import {
  adjustmentGroups,
  analyzeImage,
  applyAdjustments,
  autoValueDisplay,
  boxBlurMask,
  boxBlurRgb,
  computeHistogram,
  normalizeAdjustments,
  sharpenImage,
  skinLikelihood,
  summarizeAdjustments,
  type Adjustments,
} from ".";
import { grainHash } from "./apply";

const OFF = { autoLevels: false } as const;

function image(w: number, h: number, rgb: (x: number, y: number) => [number, number, number]) {
  const data = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      const [r, g, b] = rgb(x, y);
      data.set([r, g, b, 200], i);
    }
  return data;
}
const solid = (w: number, h: number, rgb: [number, number, number]) => image(w, h, () => rgb);
const px = (data: Uint8ClampedArray, p: number) => Array.from(data.subarray(p * 4, p * 4 + 4));

describe("normalizeAdjustments", () => {
  it("gives auto levels on and every other value off or zero", () => {
    const a = normalizeAdjustments();
    expect(a.autoLevels).toBe(true);
    const rest = Object.entries(a).filter(([k]) => k !== "autoLevels");
    expect(rest).toHaveLength(22);
    for (const [, v] of rest) expect(v === false || v === 0).toBe(true);
  });
  it("overlays the given keys and keeps the defaults for missing ones", () => {
    expect(normalizeAdjustments({ exposure: 12, autoLevels: false, tint: undefined })).toMatchObject({
      exposure: 12,
      autoLevels: false,
      tint: 0,
      contrast: 0,
    });
  });
  it("lists five groups whose sliders cover every numeric key once, in order", () => {
    expect(adjustmentGroups.map((g) => g.title)).toEqual([
      "Balanço de branco",
      "Tonalidade",
      "Presença",
      "Retoque de pele",
      "Efeitos",
    ]);
    const keys = adjustmentGroups.flatMap((g) => g.sliders.map((s) => s.key));
    expect(keys).toEqual(Object.keys(normalizeAdjustments()).slice(2));
    const grain = adjustmentGroups[4]!.sliders[1]!;
    expect([grain.label, grain.min, grain.max]).toEqual(["Granulado", 0, 100]);
  });
});

describe("applyAdjustments on single pixels", () => {
  it.each<[string, Partial<Adjustments>, [number, number, number], [number, number, number]]>([
    ["exposure +100", { exposure: 100 }, [100, 150, 200], [200, 255, 255]],
    ["contrast +50", { contrast: 50 }, [100, 100, 100], [86, 86, 86]],
    ["shadows +100 on black (127.5 ties to even)", { shadows: 100 }, [0, 0, 0], [128, 128, 128]],
    ["shadows +50 on black", { shadows: 50 }, [0, 0, 0], [64, 64, 64]],
    ["temperature +100", { temperature: 100 }, [128, 128, 128], [159, 128, 97]],
    ["tint +100", { tint: 100 }, [128, 128, 128], [141, 102, 141]],
    ["saturation -100", { saturation: -100 }, [100, 150, 200], [141, 141, 141]],
    ["highlights -100 on white", { highlights: -100 }, [255, 255, 255], [128, 128, 128]],
    ["blacks +100 on black", { blacks: 100 }, [0, 0, 0], [128, 128, 128]],
    ["whites -100 on white", { whites: -100 }, [255, 255, 255], [128, 128, 128]],
    ["clarity +100 on mid grey stays", { clarity: 100 }, [128, 128, 128], [128, 128, 128]],
    ["vibrance +100 on grey stays", { vibrance: 100 }, [90, 90, 90], [90, 90, 90]],
    ["the defaults are an identity", {}, [3, 128, 254], [3, 128, 254]],
  ])("%s", (_, adj, input, want) => {
    const data = solid(1, 1, input);
    applyAdjustments(data, { ...OFF, ...adj }, null, 1, 1);
    expect(px(data, 0)).toEqual([...want, 200]);
  });

  it("leaves every byte unchanged with the defaults and no analysis", () => {
    const data = image(16, 16, (x, y) => [x * 16, y * 16, (x * y) % 256]);
    const before = data.slice();
    applyAdjustments(data, normalizeAdjustments(), null, 16, 16);
    expect(data).toEqual(before);
  });

  it("applies the levels and gains of an analysis only when their toggles are on", () => {
    const t = { gainR: 1.5, gainG: 1, gainB: 0.8, black: 0.2, white: 0.6 };
    const run = (adj: Partial<Adjustments>) => {
      const data = solid(1, 1, [102, 102, 102]);
      applyAdjustments(data, adj, t, 1, 1);
      return px(data, 0).slice(0, 3);
    };
    expect(run({})).toEqual([128, 128, 128]); // (0.4 - 0.2) / 0.4
    expect(run({ autoLevels: false, autoColor: true })).toEqual([153, 102, 82]);
    expect(run({ autoLevels: false })).toEqual([102, 102, 102]);
  });
});

describe("applyAdjustments over an image", () => {
  it("darkens the corners to black with vignette -100 and keeps the centre", () => {
    const data = solid(3, 3, [200, 100, 50]);
    applyAdjustments(data, { ...OFF, vignette: -100 }, null, 3, 3);
    for (const p of [0, 2, 6, 8]) expect(px(data, p)).toEqual([0, 0, 0, 200]);
    expect(px(data, 4)).toEqual([200, 100, 50, 200]);
    expect(px(data, 1)[0]).toBe(100); // an edge centre: z² = 1/2
  });

  it("moves R, G and B of each pixel by the same fixed grain, within ±46", () => {
    const render = () => {
      const data = solid(40, 30, [128, 120, 110]);
      applyAdjustments(data, { ...OFF, grain: 100 }, null, 40, 30);
      return data;
    };
    const a = render();
    expect(render()).toEqual(a);
    expect(px(a, 0)).toEqual([139, 131, 121, 200]); // +10.86
    expect(px(a, 1)).toEqual([90, 82, 72, 200]); // -37.70
    expect(px(a, 2)).toEqual([134, 126, 116, 200]); // +5.73
    for (let i = 0; i < a.length; i += 4) {
      const d = a[i]! - 128;
      expect(Math.abs(d)).toBeLessThanOrEqual(46);
      expect([a[i + 1]! - 120, a[i + 2]! - 110]).toEqual([d, d]);
    }
  });

  it("keeps the grain hash exact past 3.4 MB of data", () => {
    // At byte offset 3,600,000 a plain multiplication gives 4167884848.
    expect([grainHash(0), grainHash(3_600_000), grainHash(96_000_000)]).toEqual([2654435761, 4167884849, 1495060913]);
    const data = solid(1000, 901, [128, 128, 128]);
    applyAdjustments(data, { ...OFF, grain: 100 }, null, 1000, 901);
    expect(px(data, 900_000)[0]).toBe(171); // +43.28
  });

  it("applies colour, vignette and grain but neither sharpening nor skin retouch below 3 pixels", () => {
    const adj = { ...OFF, exposure: 100, sharpness: 100, skinSmoothing: 100 };
    const data = image(2, 5, (x, y) => [60 + x * 40, 80 + y * 10, 70]);
    const want = data.slice();
    applyAdjustments(data, adj, null, 2, 5);
    applyAdjustments(want, { ...OFF, exposure: 100 }, null, 2, 5);
    expect(data).toEqual(want);
  });

  it("sharpens or softens inner pixels by sign and keeps the border", () => {
    const make = () => image(3, 3, (x, y) => (x === 1 && y === 1 ? [100, 100, 100] : [60, 80, 120]));
    const sharp = make();
    sharpenImage(sharp, 3, 3, 0.5);
    expect(px(sharp, 4)).toEqual([180, 140, 60, 200]); // 100 + 0.5 × (400 - 4c)
    const soft = make();
    sharpenImage(soft, 3, 3, -0.5);
    expect(px(soft, 4)).toEqual([84, 92, 108, 200]); // 100 + 0.5 × ((4c + 100) / 5 - 100)
    for (const p of [0, 1, 2, 3, 5, 6, 7, 8]) expect(px(sharp, p)).toEqual([60, 80, 120, 200]);
  });
});

describe("box blurs", () => {
  it("replicates the edge pixel and rounds between passes", () => {
    const data = image(4, 1, (x) => [x === 0 ? 30 : 0, x === 3 ? 255 : 0, 1]);
    const out = boxBlurRgb(data, 4, 1, 1);
    // R: (30+30+0)/3, (30+0+0)/3, 0, 0. G: 0, 0, 85, (0+255+255)/3. B: 1/1 everywhere.
    expect(Array.from(out)).toEqual([20, 0, 1, 200, 10, 0, 1, 200, 0, 85, 1, 200, 0, 170, 1, 200]);
  });
  it("blurs a mask vertically too and truncates", () => {
    const mask = Uint8ClampedArray.from([0, 0, 0, 0, 100, 0, 0, 0, 0]);
    expect(Array.from(boxBlurMask(mask, 3, 3, 1))).toEqual([11, 11, 11, 11, 11, 11, 11, 11, 11]);
  });
});

describe("analyzeImage", () => {
  it.each([1, 100, 255])("widens the levels of a uniform grey %i around bin v - 1", (v) => {
    const t = analyzeImage(solid(10, 10, [v, v, v]));
    expect([t.gainR, t.gainG, t.gainB]).toEqual([1, 1, 1]);
    expect(t.black).toBeCloseTo(Math.max(0, (v - 1) / 255 - 0.1), 12);
    expect(t.white).toBeCloseTo(Math.min(1, (v - 1) / 255 + 0.1), 12);
  });

  it("keeps black at 0 and takes the last bin before 99.6 % when 90 % is black", () => {
    // 900 black, 99 at 150 (running 999 = 99.9 %), 1 white pixel.
    const t = analyzeImage(image(1000, 1, (x) => (x < 900 ? [0, 0, 0] : x < 999 ? [150, 150, 150] : [255, 255, 255])));
    expect(t.black).toBe(0);
    expect(t.white).toBe(149 / 255);
  });

  it("balances the channel means within 0.7..1.6 and leaves near-empty channels at 1", () => {
    const t = analyzeImage(solid(4, 4, [200, 100, 0]));
    expect(t.gainR).toBe(0.7);
    expect(t.gainG).toBe(1);
    expect(t.gainB).toBe(1);
    expect(analyzeImage(solid(4, 4, [30, 100, 170])).gainR).toBe(1.6);
  });

  it("answers neutral values for an empty image", () => {
    expect(analyzeImage(new Uint8ClampedArray(0))).toEqual({ gainR: 1, gainG: 1, gainB: 1, black: 0, white: 1 });
  });

  it("samples every k-th pixel from the first on large images", () => {
    // 400,000 pixels → every second one; the odd pixels are never read.
    const t = analyzeImage(image(400_000, 1, (x) => (x % 2 ? [255, 0, 0] : [90, 90, 90])));
    expect([t.gainR, t.gainG, t.gainB]).toEqual([1, 1, 1]);
  });
});

describe("computeHistogram", () => {
  it("counts channels, luma, clipping and the mean", () => {
    const h = computeHistogram(image(4, 1, (x) => [[255, 255, 254], [0, 1, 0], [10, 20, 30], [10, 20, 30]][x] as never));
    expect([h.r[10], h.g[20], h.b[30], h.r[255], h.g[1]]).toEqual([2, 2, 2, 1, 1]);
    expect(h.lum[18]).toBe(2); // 18.15
    expect(h.clipHighPct).toBe(25);
    expect(h.clipLowPct).toBe(25);
    expect(h.max).toBe(2);
    expect(h.meanLum).toBeCloseTo((254.886 + 0.587 + 18.15 * 2) / 4, 9);
    const empty = computeHistogram(new Uint8ClampedArray(0));
    expect([empty.max, empty.clipHighPct, empty.meanLum]).toEqual([1, 0, 0]);
  });
});

describe("summaries and automatic sliders", () => {
  const t = { gainR: 1.123, gainG: 0.95, gainB: 1, black: 0.1, white: 0.9 };
  it("lists the automatic entries first, then each non-zero slider", () => {
    expect(summarizeAdjustments({ autoColor: true, exposure: 12, contrast: -5 }, t)).toEqual([
      { label: "Níveis automáticos", value: "preto 26 · branco 230" },
      { label: "Cor automática (WB)", value: "R +12% · G -5% · B +0%" },
      { label: "Exposição", value: "+12" },
      { label: "Contraste", value: "-5" },
    ]);
    expect(summarizeAdjustments({ exposure: 12 }, null)).toEqual([{ label: "Exposição", value: "+12" }]);
  });
  it.each<[string, Partial<Adjustments>, { value: number; min: number; max: number } | null]>([
    ["blacks", {}, { value: 26, min: 0, max: 255 }],
    ["whites", {}, { value: 230, min: 0, max: 255 }],
    ["blacks", { autoLevels: false }, null],
    ["temperature", { autoColor: true }, { value: 12, min: -100, max: 100 }],
    ["tint", { autoColor: true }, { value: 13, min: -100, max: 100 }], // (1.0615 - 0.95) × 115
    ["temperature", {}, null],
    ["exposure", { autoColor: true }, null],
  ])("%s with %j", (key, adj, want) => {
    const got = autoValueDisplay(key, adj, t);
    expect(got && { value: got.value, min: got.min, max: got.max }).toEqual(want);
    if (got) expect(got.label).toBe(String(want!.value));
    expect(autoValueDisplay(key, adj, null)).toBeNull();
  });
});

describe("skin retouch", () => {
  const SKIN: [number, number, number] = [224, 172, 140];
  const SKY: [number, number, number] = [70, 120, 200];
  // A blotch of darker skin in a face-coloured field, on a sky background.
  const portrait = (w: number, h: number, skinRows: number) =>
    image(w, h, (x, y) => (y >= skinRows ? SKY : (x + y) % 7 === 0 ? [196, 130, 110] : SKIN));

  it("rates warm skin tones high and sky or near-black low", () => {
    expect(skinLikelihood(...SKIN)).toBeGreaterThan(200);
    expect(skinLikelihood(...SKY)).toBe(0);
    expect(skinLikelihood(12, 8, 6)).toBe(0);
  });

  it("retouches only when the skin weight reaches max(60, 0.3 % of the pixels)", () => {
    const w = 40;
    const h = 40;
    const weightPerPixel = skinLikelihood(...SKIN) / 255;
    const render = (skinRows: number) => {
      const data = portrait(w, h, skinRows);
      const before = data.slice();
      applyAdjustments(data, { ...OFF, skinSmoothing: 100, blemishRemoval: 100 }, null, w, h);
      return data.some((v, i) => v !== before[i]);
    };
    // One row of skin (≈40 weight) is below 60; three rows are well above it.
    expect(40 * weightPerPixel).toBeLessThan(60);
    expect(render(1)).toBe(false);
    expect(render(3)).toBe(true);
  });

  it("changes nothing when every retouch amount is zero or negative", () => {
    const data = portrait(20, 20, 20);
    const before = data.slice();
    applyAdjustments(data, { ...OFF, skinSmoothing: -50 }, null, 20, 20);
    expect(data).toEqual(before);
  });

  it("evens a blotchy skin area and never touches the sky or alpha", () => {
    const w = 30;
    const h = 30;
    const data = portrait(w, h, 20);
    const before = data.slice();
    applyAdjustments(data, { ...OFF, skinSmoothing: 80, blemishRemoval: 80, skinToneEvenness: 60 }, null, w, h);
    const spread = (d: Uint8ClampedArray) => {
      let lo = 255;
      let hi = 0;
      for (let y = 4; y < 14; y++)
        for (let x = 4; x < 26; x++) {
          const v = d[(y * w + x) * 4 + 1]!;
          lo = Math.min(lo, v);
          hi = Math.max(hi, v);
        }
      return hi - lo;
    };
    expect(spread(data)).toBeLessThan(spread(before) / 2);
    for (let p = 26 * w; p < w * h; p++) expect(px(data, p)).toEqual([...SKY, 200]);
  });
});

describe("the whole pipeline", () => {
  // A 16 × 16 face crop: warm skin with a little noise, two red spots, a darker patch under an eye,
  // a shine highlight and a corner of sky. Every slider is set and both automatics are on, so
  // swapping two steps or changing a weight changes the bytes. The expected bytes come from a
  // plain step-by-step rendering of the pipeline (no tables, no shortcuts), which the engine matches.
  // Clarity and saturation are the one pair whose order cannot show: saturation keeps the luma
  // that clarity reads, so the two commute.
  const W = 16;
  const H = 16;
  const face = () =>
    image(W, H, (x, y) => {
      if (x >= 13 && y <= 2) return [60, 110, 190];
      if (y === 11 && (x === 10 || x === 11)) return [250, 226, 206];
      if ((x === 4 && y === 4) || (x === 11 && y === 6)) return [205, 96, 88];
      const r = 206 + x + ((x * 7 + y * 13) % 17) - 8;
      const g = 152 + y + ((x * 11 + y * 5) % 15) - 7;
      const b = 124 + ((x * 3 + y * 17) % 13) - 6;
      const underEye = y >= 8 && y <= 9 && x >= 3 && x <= 6;
      return underEye ? [r * 0.72, g * 0.72, b * 0.72] : [r, g, b];
    });
  const every: Adjustments = {
    autoLevels: true, autoColor: true, temperature: 12, tint: -8, exposure: 15, contrast: 10, highlights: -20, shadows: 25,
    whites: 10, blacks: -10, clarity: 20, sharpness: 30, vibrance: 15, saturation: 12, skinSmoothing: 60, blemishRemoval: 50,
    underEyeShadows: 40, skinToneEvenness: 45, rednessReduction: 40, shineControl: 35, textureRecovery: 30, vignette: -25, grain: 10,
  };
  const analysis = { gainR: 0.97, gainG: 1.02, gainB: 1.06, black: 0.04, white: 0.95 };
  // A red spot, the under-eye patch, the shine, the sky and plain skin; then all 1,024 bytes.
  const ANCHORS = [[221, 89, 80, 200], [196, 148, 98, 200], [254, 254, 254, 200], [33, 101, 207, 200], [232, 182, 119, 200]];
  const DIGEST = "bbecb1cf8e8415477d8df9f32d6cf59666596b39011287415d3d9e3d23cf1eff";

  it("renders every slider to fixed bytes", () => {
    const data = face();
    applyAdjustments(data, every, analysis, W, H);
    const at = (x: number, y: number) => px(data, y * W + x);
    expect([at(4, 4), at(4, 8), at(10, 11), at(14, 0), at(8, 8)]).toEqual(ANCHORS);
    expect(createHash("sha256").update(data).digest("hex")).toBe(DIGEST);
  });
});
