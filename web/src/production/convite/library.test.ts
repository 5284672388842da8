import { describe, expect, test } from "vitest";
import { defaultConviteLayout } from "./layout";
import { filterLibrary, layoutCardLines, layoutFromArt } from "./library";
import type { ConviteLayout } from "./types";

describe("layout from art", () => {
  test.each([
    ["a landscape art 3000 × 2000", 3000, 2000, 150, 100],
    ["a portrait art 1000 × 1500", 1000, 1500, 100, 150],
    ["a square art", 800, 800, 100, 100],
  ])("%s", (_, w, h, largura, altura) => {
    const layout = layoutFromArt("Formatura", "data:image/png;base64,AAAA", w, h);
    expect([layout.pagina.largura, layout.pagina.altura, layout.nome, layout.codigoTurmaId]).toEqual([largura, altura, "Formatura", null]);
    expect(layout.arte).toMatchObject({ dataUrl: "data:image/png;base64,AAAA", url: null, s3Key: null, largura: w, altura: h });
    for (const el of layout.elementos) {
      expect(el.x).toBeGreaterThanOrEqual(0);
      expect(el.y).toBeGreaterThanOrEqual(0);
      expect(el.y + el.altura).toBeLessThanOrEqual(Math.max(altura, el.altura) + 1e-9);
    }
  });

  test("elements move inside a short page, rounded to 0.1 mm", () => {
    const layout = layoutFromArt(null, "data:,", 3000, 2000);
    expect(layout.nome).toBe("Layout a partir de arte");
    // The name text (14 mm high, at 116 mm) sits at the bottom of the 100 mm page.
    expect(layout.elementos.map((e) => e.y)).toEqual([0, 86, 92]);
  });
});

describe("library list", () => {
  const at = (nome: string, codigoTurmaId: number | null, atualizadoEm: string, extra: Partial<ConviteLayout> = {}): ConviteLayout => ({
    ...defaultConviteLayout(codigoTurmaId === null ? null : { id: codigoTurmaId, nome: `Turma ${codigoTurmaId}` }), nome, atualizadoEm, ...extra,
  });
  const layouts = [
    at("Direito", 2, "2026-03-01T10:00:00Z", { turmaNome: "Direito 2026" }),
    at("Clássico", null, "2026-01-01T10:00:00Z"),
    at("Medicina", 1, "2026-04-01T10:00:00Z", { descricao: "arte da comissão" }),
    at("Moderno", null, "2026-02-01T10:00:00Z"),
  ];
  test.each([
    ["everything: models first, then the newest", "todos", "", ["Moderno", "Clássico", "Medicina", "Direito"]],
    ["company models", "modelos", "", ["Moderno", "Clássico"]],
    ["class layouts", "turmas", "", ["Medicina", "Direito"]],
    ["search over the notes", "todos", "  COMISSÃO ", ["Medicina"]],
    ["search over the class name", "todos", "direito 2026", ["Direito"]],
  ] as const)("%s", (_, filtro, busca, nomes) => {
    expect(filterLibrary(layouts, filtro, busca).map((l) => l.nome)).toEqual(nomes);
  });

  test("card lines", () => {
    expect(layoutCardLines(at("x", null, "2026-02-05T12:00:00")).join(" | ")).toBe("Modelo da empresa · só neste PC | 100×150 mm · 05/02/26");
    expect(layoutCardLines(at("x", 7, "nunca", { serverId: 3, turmaNome: null })).join(" | ")).toBe("Turma 7 | 100×150 mm");
  });
});
