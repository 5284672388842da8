import { describe, expect, it } from "vitest";
import type { SelecaoFoto } from "../types";
import { compareSelecao, conferenceKey } from "./conferencia";

const foto = (id: number, nome: string, selecionada: SelecaoFoto["selecionada"] = 1): SelecaoFoto =>
  ({ id, nome_arquivo: nome, url_original: null, url_thumbnail: null, selecionada });

describe("conference", () => {
  it.each([
    ["foto01.jpeg", "FOTO01"],
    ["  Foto01.JPG ", "FOTO01"],
    ["a.b.c.png", "A.B.C"],
    [".hidden", ".HIDDEN"],
    ["semponto", "SEMPONTO"],
    ["", ""],
  ])("key of %j is %j", (name, key) => expect(conferenceKey(name)).toBe(key));

  it("compares selected photos by key, keeping their order, and ignores unselected ones", () => {
    const fotos = [foto(1, "foto01.jpeg"), foto(2, "foto02.jpg", 0), foto(3, "foto03.jpg"), foto(4, ".hidden", true), foto(5, "x.png", "1")];
    const result = compareSelecao(fotos, ["FOTO01.JPG", "foto02.jpg", "hidden"]);
    expect(result.selecionadas.map((f) => f.id)).toEqual([1, 3, 4]);
    expect(result.enviadas.map((f) => f.id)).toEqual([1]);
    expect(result.faltantes.map((f) => f.id)).toEqual([3, 4]);
  });
});
