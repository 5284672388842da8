import { describe, expect, it } from "vitest";
import { defaultConviteLayout } from "./layout";
import type { ConviteItem } from "./types";
import { applyCaixa, conviteValues, exampleValues, fillPattern, splitTurma } from "./variables";

const item = (over: Partial<ConviteItem> = {}): ConviteItem => ({
  id: "u1", formandoId: 1, formandoNome: "MARIA DA SILVA E SOUZA", nomeConvite: null, email: "maria@x.br",
  turmaNome: "Direito-2025 ", turmaCodigo: "DIR25", selecaoId: 9, fotos: [], enquadramento: {}, overrides: {}, incluir: true,
  ...over,
});

describe("fillPattern", () => {
  it.each([
    ["{nome}", "Ana"],
    ["{NOME} e {Nome}", "Ana e Ana"],
    ["[{desconhecida}]", "[]"],
    ["{nome-x}", "{nome-x}"],
    ["{vazio}|", "|"],
  ])("%s → %s", (pattern, expected) => {
    expect(fillPattern(pattern, { nome: "Ana", vazio: "" })).toBe(expected);
  });
});

describe("applyCaixa", () => {
  it.each([
    ["capitalizado", "MARIA DA SILVA E SOUZA", "Maria da Silva e Souza"],
    ["capitalizado", "  DE  paula   dos santos ", "De Paula dos Santos"],
    ["capitalizado", "joão DEL la ÁVILA", "João del la Ávila"],
    ["capitalizado", "ANA D'ÁVILA SOUZA", "Ana D'Ávila Souza"],
    ["capitalizado", "pedro d’ávila o'neil", "Pedro D’Ávila O'Neil"],
    ["maiusculas", "ação é fácil", "AÇÃO É FÁCIL"],
    ["minusculas", "ÇÃO ÉTICA", "ção ética"],
    ["normal", " Mantém  Assim ", " Mantém  Assim "],
  ] as const)("%s(%s)", (caixa, input, expected) => {
    expect(applyCaixa(input, caixa)).toBe(expected);
  });
});

describe("splitTurma", () => {
  it.each([
    ["Medicina 2026", "Medicina", "2026"],
    ["Medicina-2026", "Medicina", "2026"],
    ["Medicina 2026  ", "Medicina", "2026"],
    ["Eng. Civil - 1999", "Eng. Civil", "1999"],
    ["Turma A", "Turma A", ""],
    ["Medicina 2126", "Medicina 2126", ""],
    ["2030", "", "2030"],
  ])("%j", (nome, curso, ano) => {
    expect(splitTurma(nome)).toEqual({ curso, ano });
  });
});

describe("conviteValues", () => {
  const layout = defaultConviteLayout({ id: 7, nome: "Medicina 2026" });

  it("gives the row's variables, the class split and the padded position", () => {
    const v = conviteValues(layout, item(), 2, 48);
    expect(v).toMatchObject({
      nome: "MARIA DA SILVA E SOUZA", primeiro_nome: "MARIA", ultimo_nome: "SOUZA", nome_convite: "MARIA DA SILVA E SOUZA",
      turma: "Direito-2025 ", curso: "Direito", ano: "2025", codigo_turma: "DIR25", email: "maria@x.br", indice: "03", total: "48",
      data_evento: "", local: "",
    });
  });

  it.each([
    [0, 48, "01"], [47, 48, "48"], [0, 120, "001"], [119, 120, "120"], [0, 9, "1"], [0, 1, "1"],
  ])("indice of row %i of %i is %s", (index, total, expected) => {
    expect(conviteValues(layout, item(), index, total).indice).toBe(expected);
  });

  it("lets custom fields replace built-ins and row overrides win last", () => {
    const withFields = { ...layout, campos: [{ chave: "turma", label: "Turma", valor: "Turma de Ouro" }, { chave: "local", label: "Local", valor: "Clube" }] };
    const v = conviteValues(withFields, item({ nomeConvite: "Mari", overrides: { Local: "Teatro", nome_convite: "Maria S." }, turmaNome: null }), 0, 1);
    expect(v).toMatchObject({ turma: "Turma de Ouro", curso: "Medicina", local: "Teatro", nome_convite: "Maria S." });
  });

  it("gives a one-word name no last name, and the layout's class when the row has none", () => {
    const v = conviteValues(layout, item({ formandoNome: "Cher", turmaNome: null }), 0, 1);
    expect(v).toMatchObject({ primeiro_nome: "Cher", ultimo_nome: "", turma: "Medicina 2026", ano: "2026" });
  });

  it("shows examples, the layout's class and field labels without a row", () => {
    const v = exampleValues({ ...layout, turmaNome: "Direito 2027", campos: [{ chave: "local", label: "Local", valor: "" }, { chave: "hora", label: "Hora", valor: "20h" }] });
    expect(v).toMatchObject({ turma: "Direito 2027", curso: "Direito", ano: "2027", indice: "01", total: "48", local: "Local", hora: "20h" });
  });
});
