import { describe, expect, it } from "vitest";
import { itemsFromRows, keepAdjustments, withNomes } from "./items";
import type { ConviteRow } from "./types";

const row = (over: Partial<ConviteRow>): ConviteRow => ({
  formando_id: 1, formando_nome: "Ana", nome_convite: null, formando_email: null, turma_nome: "Medicina 2026", turma_codigo: "MED26",
  selecao_id: 10, foto_id: 100, nome_arquivo: "a.jpg", url_original: "https://x/a.jpg", url_thumbnail: null, origem: "selecao", convite: 1,
  ...over,
});

describe("itemsFromRows", () => {
  it("groups photos per graduate in server order and sorts by name with Portuguese collation", () => {
    const items = itemsFromRows([
      row({ formando_id: 2, formando_nome: "Érica", foto_id: 200 }),
      row({ formando_id: 1, foto_id: 101, convite: 0, nome_arquivo: null }),
      row({ formando_id: 1, foto_id: 100, origem: "galeria" }),
      row({ formando_id: 3, formando_nome: "Eduardo", foto_id: null }),
      row({ formando_id: null, selecao_id: 77, formando_nome: null, foto_id: 300 }),
      row({ formando_id: 4, formando_nome: "Fábio", foto_id: 400 }),
    ]);
    expect(items.map((i) => [i.id, i.formandoNome, i.fotos.map((f) => `${f.fotoId}:${f.origem}`)])).toEqual([
      ["u1", "Ana", ["101:selecao", "100:galeria"]],
      ["u3", "Eduardo", []],
      ["u2", "Érica", ["200:convite"]],
      ["u4", "Fábio", ["400:convite"]],
      ["s77", "Sem nome", ["300:convite"]],
    ]);
    expect(items[0]!.fotos[0]).toMatchObject({ nomeArquivo: "foto-101", thumbUrl: "https://x/a.jpg" });
  });
});

describe("reloading the same class", () => {
  it("keeps framing, overrides, inclusion, and the photo order while the count is unchanged", () => {
    const [ana, bia] = itemsFromRows([row({ foto_id: 1 }), row({ foto_id: 2 }), row({ formando_id: 2, formando_nome: "Bia", foto_id: 3 })]);
    const adjusted = [
      { ...ana!, fotos: [ana!.fotos[1]!, ana!.fotos[0]!], enquadramento: { f1: { zoom: 2, offsetX: 0.5, offsetY: 0 } }, overrides: { nome: "Ana S." }, incluir: false },
      { ...bia!, fotos: [{ ...bia!.fotos[0]!, fotoId: -5, origem: "local" as const }, ...bia!.fotos], overrides: { local: "Clube" } },
    ];
    const fresh = itemsFromRows([row({ foto_id: 1 }), row({ foto_id: 2 }), row({ formando_id: 2, formando_nome: "Bia", foto_id: 3 }), row({ formando_id: 5, formando_nome: "Caio", foto_id: 9 })]);
    const kept = keepAdjustments(fresh, adjusted);
    expect(kept.map((i) => [i.id, i.fotos.map((f) => f.fotoId), i.incluir, i.overrides])).toEqual([
      ["u1", [2, 1], false, { nome: "Ana S." }],
      ["u2", [3], true, { local: "Clube" }],
      ["u5", [9], true, {}],
    ]);
    expect(kept[0]!.enquadramento).toEqual({ f1: { zoom: 2, offsetX: 0.5, offsetY: 0 } });
  });
});

describe("withNomes", () => {
  const [item] = itemsFromRows([row({ formando_nome: "Ana Souza", nome_convite: "Aninha" })]);
  it.each([
    ["Aninha", "Ana Souza", {}],
    ["Ana", "Ana Souza", { nome_convite: "Ana" }],
    ["  ", "Ana de Souza", { nome: "Ana de Souza" }],
    ["Ana Souza", "", { nome_convite: "Ana Souza" }],
  ])("%j / %j", (nomeConvite, nome, expected) => {
    expect(withNomes({ ...item!, overrides: { nome: "x", nome_convite: "y" } }, nomeConvite, nome).overrides).toEqual(expected);
  });
});
