import { clampBox, dragBox, stagePlacement, stepZoom, type Box } from "./editorGeometry";

const box: Box = { x: 10, y: 20, largura: 30, altura: 40 };

describe("dragBox", () => {
  it.each([
    ["corpo", 1.234, -2.26, { x: 11.2, y: 17.7, largura: 30, altura: 40 }],
    ["e", 5.04, 9, { x: 10, y: 20, largura: 35, altura: 40 }],
    ["s", 9, -50, { x: 10, y: 20, largura: 30, altura: 3 }],
    // West keeps the east edge (40) fixed, down to 3 mm.
    ["w", 4.96, 0, { x: 15, y: 20, largura: 25, altura: 40 }],
    ["w", 100, 0, { x: 37, y: 20, largura: 3, altura: 40 }],
    ["w", -10.02, 0, { x: 0, y: 20, largura: 40, altura: 40 }],
    // North keeps the south edge (60) fixed.
    ["n", 0, 38, { x: 10, y: 57, largura: 30, altura: 3 }],
    ["nw", -5, -5, { x: 5, y: 15, largura: 35, altura: 45 }],
    ["se", 2, 3, { x: 10, y: 20, largura: 32, altura: 43 }],
    ["ne", -40, -1, { x: 10, y: 19, largura: 3, altura: 41 }],
  ] as const)("%s by (%d, %d)", (grip, dx, dy, want) => expect(dragBox(box, grip, dx, dy)).toEqual(want));
});

it.each([
  // A box larger than the page shrinks to it; one outside is moved in; one inside stays.
  [{ x: -5, y: 140, largura: 120, altura: 20 }, { x: 0, y: 130, largura: 100, altura: 20 }],
  [{ x: 80.04, y: 10, largura: 30, altura: 30 }, { x: 70, y: 10, largura: 30, altura: 30 }],
  [{ x: 1.26, y: 2.34, largura: 3, altura: 4 }, { x: 1.3, y: 2.3, largura: 3, altura: 4 }],
])("clampBox(%o) into 100 × 150", (b, want) => expect(clampBox(b, { largura: 100, altura: 150 })).toEqual(want));

it("places a box over the stage as percentages of the page with bleed", () => {
  expect(stagePlacement({ x: 0, y: 0, largura: 50, altura: 75 }, { largura: 96, altura: 146, sangria: 2 })).toEqual({
    left: "2%",
    top: "1.3333333333333335%",
    width: "50%",
    height: "50%",
  });
});

it.each([
  [1, 1, 1.1],
  [2.5, 1, 2.5],
  [0.4, -1, 0.4],
  [0.5, -1, 0.4],
] as const)("stepZoom(%d, %d) is %d", (zoom, dir, want) => expect(stepZoom(zoom, dir)).toBe(want));
