import { describe, expect, it } from "vitest";
import {
  artIndex,
  clampPagina,
  defaultConviteLayout,
  insertElement,
  moveElement,
  newConviteId,
  newElement,
  normalizeLayout,
  removeElement,
} from "./layout";
import type { ConviteLayout } from "./types";

const turma = { id: 7, nome: "Medicina 2026" };

describe("normalizeLayout", () => {
  it.each([null, 3, "x", [1]])("gives the class's default layout for %j", (value) => {
    const layout = normalizeLayout(value, turma);
    expect(layout).toMatchObject({ nome: "Convite Medicina 2026", codigoTurmaId: 7, turmaNome: "Medicina 2026" });
    expect(layout.elementos.map((e) => e.tipo)).toEqual(["foto", "texto", "texto"]);
  });

  it("keeps well-typed fields and defaults the rest", () => {
    const layout = normalizeLayout(
      {
        id: "tpl_a", serverId: "12", nome: "", descricao: 4, codigoTurmaId: null,
        pagina: { largura: 130, altura: Infinity, dpi: "300", sangria: 3, fundo: "" },
        arte: { url: "https://x/a.png", ordem: 1, camada: "meio", opacidade: 0.5 },
        campos: [{ chave: "Data do Evento!", label: "Data", valor: 5 }, { label: "sem chave" }, { chave: "  " }],
        padraoNomeArquivo: "",
      },
      turma,
    );
    expect(layout).toMatchObject({
      id: "tpl_a", serverId: null, nome: "Convite Medicina 2026", descricao: "", codigoTurmaId: null, padraoNomeArquivo: "{indice}-{nome}",
      pagina: { largura: 130, altura: 150, dpi: 300, sangria: 3, fundo: "#ffffff", marcasCorte: false },
      arte: { url: "https://x/a.png", dataUrl: null, ordem: 1, camada: "fundo", opacidade: 0.5, encaixe: "cover" },
      campos: [{ chave: "data_do_evento_", label: "Data", valor: "" }],
    });
    expect(layout.atualizadoEm).not.toBe("");
  });

  it("turns foreign element kinds into shapes and fills each kind's defaults", () => {
    const layout = normalizeLayout(
      {
        elementos: [
          { tipo: "video", id: "v1", x: 5, forma: "estrela" },
          { tipo: "texto", texto: "", tamanho: NaN, caixa: "MAIUSCULAS", sombra: { ativa: true } },
          { tipo: "foto", indiceFoto: 2, borda: { largura: 1 } },
          "lixo",
        ],
      },
      null,
    );
    const [forma, texto, foto] = layout.elementos;
    expect(layout.elementos).toHaveLength(3);
    expect(forma).toMatchObject({ tipo: "forma", id: "v1", x: 5, y: 10, forma: "retangulo", cor: "#d4af37", nome: "Forma" });
    expect(texto).toMatchObject({ tipo: "texto", texto: "", tamanho: 14, caixa: "normal", sombra: { ativa: true, y: 1, desfoque: 2 } });
    expect(foto).toMatchObject({ tipo: "foto", nome: "Foto 3", indiceFoto: 2, borda: { largura: 1, cor: "#ffffff" }, filtro: { brilho: 1 } });
    expect(layout.codigoTurmaId).toBeNull();
    expect(layout.nome).toBe("Novo layout de convite");
  });

  it("clamps page sizes and dpi read from files", () => {
    expect(clampPagina({ largura: 5000, altura: 1, dpi: 9600, sangria: -2, fundo: "#fff", marcasCorte: true }))
      .toEqual({ largura: 1000, altura: 10, dpi: 1200, sangria: 0, fundo: "#fff", marcasCorte: true });
  });
});

describe("identifiers", () => {
  it("are the prefix, the time and six random characters", () => {
    expect(newConviteId("tpl")).toMatch(/^tpl_[0-9a-z]{7,}$/);
    expect(newConviteId("tpl")).not.toBe(newConviteId("tpl"));
  });
});

describe("the art among the elements", () => {
  // A layout of elements named a, b, c… with the art at a given ordem; `order` reads it back as
  // the names bottom to top with "ART" in its drawing place.
  const withArt = (names: string, ordem: number | null, camada: "fundo" | "frente" = "fundo"): ConviteLayout => {
    const base = defaultConviteLayout(null);
    return {
      ...base,
      elementos: [...names].map((id) => newElement("forma", { id })),
      arte: { ...base.arte, ordem, camada },
    };
  };
  const order = (layout: ConviteLayout) => {
    const ids = layout.elementos.map((e) => e.id);
    ids.splice(artIndex(layout), 0, "ART");
    return ids.join(" ");
  };

  it.each([
    [null, "fundo", "ART a b"],
    [null, "frente", "a b ART"],
    [1, "frente", "a ART b"],
    [9, "fundo", "a b ART"],
  ] as const)("ordem %j with camada %s draws %s", (ordem, camada, expected) => {
    expect(order(withArt("ab", ordem, camada))).toBe(expected);
  });

  it.each([
    ["insert at the bottom under a bottom art", "ab", 0, (l: ConviteLayout) => insertElement(l, newElement("forma", { id: "n" }), 0), "ART n a b"],
    ["insert on top under a top art", "ab", 2, (l: ConviteLayout) => insertElement(l, newElement("forma", { id: "n" })), "a b n ART"],
    ["insert below a middle art", "ab", 1, (l: ConviteLayout) => insertElement(l, newElement("forma", { id: "n" }), 0), "n a ART b"],
    ["remove below the art", "abc", 2, (l: ConviteLayout) => removeElement(l, 0), "b ART c"],
    ["remove the last under a top art", "ab", 2, (l: ConviteLayout) => removeElement(l, 1), "a ART"],
    ["move up beside the art keeps its side", "abc", 2, (l: ConviteLayout) => moveElement(l, 0, 1), "b a ART c"],
    ["move down beside the art keeps its side", "abc", 1, (l: ConviteLayout) => moveElement(l, 2, 1), "a ART c b"],
    ["move past the art", "abc", 1, (l: ConviteLayout) => moveElement(l, 0, 2), "ART b c a"],
    ["move to the top under a top art", "abc", 3, (l: ConviteLayout) => moveElement(l, 0, 2), "b c a ART"],
  ])("%s", (_, names, ordem, change, expected) => {
    expect(order(change(withArt(names, ordem)))).toBe(expected);
  });
});
