import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { solidJpeg } from "../../../../tests/fakes/api/jpeg.mjs";
import { base64OfBytes } from "../../lib/base64";
import { buildConvitePdf, cropMarks, imposePages, jpegSize, mmToPt, pdfString, sheetGrid, type ConvitePdfOptions } from "./pdf";

const A4 = { largura: 210, altura: 297, margem: 10, espacamento: 4 };
const ascii = (bytes: Uint8Array) => new TextDecoder("latin1").decode(bytes);

describe("sheetGrid", () => {
  test.each([
    ["100×150 with 3 mm bleed on A4", A4, 106, 156, 1, 1],
    ["100×150 on A4 (two columns need 204 of 190 mm)", A4, 100, 150, 1, 1],
    ["90×50 card on A4", A4, 90, 50, 2, 5],
    ["100×150 on A3 landscape", { largura: 420, altura: 297, margem: 10, espacamento: 4 }, 100, 150, 3, 1],
    ["larger than the sheet", A4, 300, 400, 1, 1],
  ])("%s", (_, folha, w, h, colunas, linhas) => {
    expect(sheetGrid(folha, w, h)).toEqual({ colunas, linhas });
  });
});

describe("jpegSize", () => {
  const seg = (marker: number, body: number[]) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body];
  const sof = (marker: number, w: number, h: number) => seg(marker, [8, h >> 8, h & 0xff, w >> 8, w & 0xff, 1, 1, 0x11, 0]);
  test.each([
    ["a real file", [...solidJpeg(40, 24, [1, 2, 3])], 40, 24],
    // A start-of-frame pattern inside an APP1 payload is skipped with its segment.
    ["APPn skipped by length", [0xff, 0xd8, ...seg(0xe1, [0xff, 0xc0, 0, 11, 8, 0, 9, 0, 9]), ...sof(0xc0, 640, 480)], 640, 480],
    ["DHT and DAC are no frames", [0xff, 0xd8, ...seg(0xc4, [0, 0, 0]), ...seg(0xcc, [1, 2]), ...sof(0xc2, 3000, 2000)], 3000, 2000],
    ["garbage", [0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b], 1, 1],
    ["too short", [0xff, 0xd8, 0xff, 0xc0, 0, 11], 1, 1],
  ])("%s", (_, bytes, largura, altura) => {
    expect(jpegSize(Uint8Array.from(bytes))).toEqual({ largura, altura });
  });
});

describe("imposition and marks", () => {
  const cards: ConvitePdfOptions = {
    modo: "folha", conviteLargura: 90, conviteAltura: 50, titulo: "t",
    folha: { ...A4, colunas: 2, linhas: 5, marcasCorte: true },
  };

  test("11 cards on a 2 × 5 grid: the second sheet holds one at the top left of the centred block", () => {
    const pages = imposePages(11, cards);
    expect(pages.map((p) => p.imagens.length)).toEqual([10, 1]);
    const [first] = pages[0]!.imagens;
    expect(pages[1]!.imagens[0]).toEqual({ ...first, indice: 10 });
    // Block 184 × 266 mm centred on 210 × 297: 13 mm from the left, 15.5 mm from the top.
    expect(first!.x).toBeCloseTo(mmToPt(13));
    expect(first!.y + first!.altura).toBeCloseTo(mmToPt(297 - 15.5));
    expect(pages[0]!.imagens[3]!.x - first!.x).toBeCloseTo(mmToPt(94));
  });

  test("page mode: one page per image of the invitation's size, no marks", () => {
    const pages = imposePages(2, { ...cards, modo: "pagina" });
    expect(pages).toHaveLength(2);
    expect(pages.map((p) => [p.largura, p.altura, p.marcas])).toEqual([[mmToPt(90), mmToPt(50), false], [mmToPt(90), mmToPt(50), false]]);
  });

  test("crop marks stand on the trim lines and start outside the bleed", () => {
    const img = { indice: 0, x: 100, y: 200, largura: 300, altura: 400 };
    const gap = mmToPt(1).toFixed(2);
    const noBleed = cropMarks([img]).split("\n");
    expect(noBleed.slice(0, 3)).toEqual(["q", "0.5 w", "0 G"]);
    expect(noBleed).toHaveLength(12);
    expect(noBleed[3]).toBe(`${(100 - mmToPt(4)).toFixed(2)} 200.00 m ${(100 - mmToPt(1)).toFixed(2)} 200.00 l S`);
    const b = mmToPt(3);
    const bleed = cropMarks([img], b).split("\n");
    // Horizontal marks at the trim heights, still beginning 1 mm outside the image's edge.
    expect(bleed[3]).toBe(`${(100 - mmToPt(4)).toFixed(2)} ${(200 + b).toFixed(2)} m ${(100 - mmToPt(1)).toFixed(2)} ${(200 + b).toFixed(2)} l S`);
    // Vertical marks at the trim x, below the image's bottom edge minus the gap.
    expect(bleed[7]).toBe(`${(100 + b).toFixed(2)} ${(200 - mmToPt(4)).toFixed(2)} m ${(100 + b).toFixed(2)} ${(200 - +gap).toFixed(2)} l S`);
    expect(bleed.at(-1)).toBe("Q");
  });

  test("info strings escape parentheses and backslashes and drop what is not printable ASCII", () => {
    expect(pdfString("Convites Educação Física (2026) \\ ok\n")).toBe("(Convites Educao Fsica \\(2026\\) \\\\ ok)");
  });

  test("an empty list is refused", () => {
    expect(() => buildConvitePdf([], cards)).toThrow("Nenhum convite para gerar o PDF.");
  });
});

describe("the written file", () => {
  test("one page matches the golden file byte for byte", () => {
    const jpeg = solidJpeg(16, 24, [200, 40, 60]);
    const { largura, altura } = jpegSize(jpeg);
    const pdf = buildConvitePdf([{ jpeg, larguraPx: largura, alturaPx: altura }], {
      modo: "pagina", conviteLargura: 100, conviteAltura: 150, titulo: "Convites Educação Física",
    });
    expect(ascii(pdf)).toContain("<< /Length 42 >>\nstream\nq 283.46 0 0 425.20 0.00 0.00 cm /Im0 Do Q\nendstream\n");
    const golden = readFileSync(join(__dirname, "fixtures", "convite-uma-pagina.pdf"));
    expect(Buffer.from(pdf).equals(golden)).toBe(true);
  });

  test("base64 is one encoding of the whole file, whatever its length", () => {
    for (const length of [0, 1, 32768, 32769, 100_003]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 7919) & 0xff);
      const text = base64OfBytes(bytes);
      expect(text).toBe(Buffer.from(bytes).toString("base64"));
      expect(text.slice(0, -2)).not.toContain("=");
    }
  });
});
