import { describe, expect, it } from "vitest";
import { normalizeAdjustments } from "../engine";
import { clampPan, downloadPercent, fitWithin, isEdited, moveSlider, PRESET_GROUP_KEYS, readCollapsed, resetSlider, zoomAround } from "./logic";

const stage = { width: 800, height: 600 };

describe("zoom and pan", () => {
  it("keeps the point under the pointer where it is", () => {
    const v = zoomAround({ zoom: 1, pan: { x: 0, y: 0 } }, 2, { x: 100, y: -50 }, stage);
    expect(v).toEqual({ zoom: 2, pan: { x: -100, y: 50 } });
    // The image point under the pointer: (offset − pan) / zoom is the same before and after.
    const w = zoomAround(v, 4, { x: 30, y: 20 }, stage);
    expect((30 - w.pan.x) / w.zoom).toBeCloseTo((30 - v.pan.x) / v.zoom);
  });

  it.each([
    [{ x: 999, y: -999 }, 2, { x: 400, y: -300 }],
    [{ x: 10, y: 10 }, 1, { x: 0, y: 0 }],
  ])("limits the pan %o at zoom %d", (pan, zoom, want) => expect(clampPan(pan, zoom, stage)).toEqual(want));

  it("stays within 1..8", () => {
    expect(zoomAround({ zoom: 6, pan: { x: 0, y: 0 } }, 20, { x: 0, y: 0 }, stage).zoom).toBe(8);
    expect(zoomAround({ zoom: 2, pan: { x: 300, y: 0 } }, 0.5, { x: 0, y: 0 }, stage)).toEqual({ zoom: 1, pan: { x: 0, y: 0 } });
  });
});

describe("automatic sliders", () => {
  const auto = normalizeAdjustments({ autoLevels: true, autoColor: true });
  it.each([
    ["blacks", 12, { autoLevels: false, blacks: -8 }],
    ["whites", 200, { autoLevels: false, whites: 39 }],
    ["temperature", 30, { autoColor: false, temperature: 30 }],
  ] as const)("moving %s to %d while automatic", (key, value, want) =>
    expect(moveSlider(auto, key, value, true)).toEqual({ ...auto, ...want }));

  it("a double click zeroes the slider and turns its automatic off", () => {
    expect(resetSlider({ ...auto, tint: 5 }, "tint", true)).toEqual({ ...auto, autoColor: false, tint: 0 });
    expect(resetSlider({ ...auto, exposure: 5 }, "exposure", false)).toEqual(auto);
  });
});

describe("editor state", () => {
  it("collapsed panels: stored list, else the histogram and every preset group", () => {
    expect([...readCollapsed('["Tonalidade"]')]).toEqual(["Tonalidade"]);
    for (const stored of [null, "{", '{"a":1}']) {
      const set = readCollapsed(stored);
      expect(set.has("__hist") && set.has("pt:Suas/Padrões/Curva") && set.has("pt:Recomendado")).toBe(true);
      expect(set.has("__changes") || set.has("Tonalidade")).toBe(false);
    }
    expect(PRESET_GROUP_KEYS).toContain("pt:Suas/Importadas");
  });

  it.each([
    [50, 200, 25],
    [10, 0, null],
    [300, 200, 100],
  ])("download %d of %d is %s percent", (d, t, want) => expect(downloadPercent(d, t)).toBe(want));

  it("copies never grow and keep at least a pixel", () => {
    expect(fitWithin({ width: 6000, height: 4000 }, 1400)).toEqual({ width: 1400, height: 933 });
    expect(fitWithin({ width: 800, height: 600 }, 1400)).toEqual({ width: 800, height: 600 });
    expect(fitWithin({ width: 9000, height: 2 }, 640)).toEqual({ width: 640, height: 1 });
  });

  it("a set edited back to the defaults is not edited", () => {
    expect(isEdited(normalizeAdjustments({ exposure: 0 }))).toBe(false);
    expect(isEdited(normalizeAdjustments({ autoLevels: false }))).toBe(true);
  });
});
