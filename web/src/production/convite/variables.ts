// The variables of invitation texts and file-name patterns, their values for a row, and the
// capitalisation rules applied after the substitution.

import type { Caixa, ConviteItem, ConviteLayout } from "./types";

export type ConviteVariavel = { nome: string; label: string; exemplo: string };

const EXEMPLO_NOME = "Ana Beatriz da Silva Souza";

export const CONVITE_VARIABLES: readonly ConviteVariavel[] = [
  { nome: "nome", label: "Nome do formando", exemplo: EXEMPLO_NOME },
  { nome: "primeiro_nome", label: "Primeiro nome", exemplo: "Ana" },
  { nome: "ultimo_nome", label: "Último sobrenome", exemplo: "Souza" },
  { nome: "nome_convite", label: "Nome escolhido para o convite", exemplo: "Ana Beatriz Souza" },
  { nome: "turma", label: "Nome da turma", exemplo: "Medicina 2026" },
  { nome: "codigo_turma", label: "Código da turma", exemplo: "MED26" },
  { nome: "curso", label: "Curso (parte do nome da turma)", exemplo: "Medicina" },
  { nome: "ano", label: "Ano (parte do nome da turma)", exemplo: "2026" },
  { nome: "email", label: "E-mail do formando", exemplo: "ana.souza@exemplo.com.br" },
  { nome: "indice", label: "Posição na lista", exemplo: "01" },
  { nome: "total", label: "Total de convites do lote", exemplo: "48" },
];

export type ConviteValores = Record<string, string>;

/** Every "{name}" replaced by the value of the lower-cased name, or by nothing when there is none. */
export function fillPattern(pattern: string, values: ConviteValores): string {
  return pattern.replace(/\{([A-Za-z0-9_]+)\}/g, (_, name: string) => {
    const key = name.toLowerCase();
    return Object.prototype.hasOwnProperty.call(values, key) ? (values[key] ?? "") : "";
  });
}

// Lower-case joining words of Brazilian names, kept small unless they open the text.
const PARTICULAS = new Set(["de", "da", "do", "das", "dos", "e", "di", "du", "del", "la"]);

// The first letter of a word, and a letter after an apostrophe (D'Ávila, O'Neil), in capitals.
const capitalizeWord = (w: string) =>
  w.charAt(0).toLocaleUpperCase("pt-BR") + w.slice(1).replace(/(['’])(\p{L})/gu, (_, mark: string, letter: string) => mark + letter.toLocaleUpperCase("pt-BR"));

export function applyCaixa(text: string, caixa: Caixa): string {
  switch (caixa) {
    case "maiusculas":
      return text.toLocaleUpperCase("pt-BR");
    case "minusculas":
      return text.toLocaleLowerCase("pt-BR");
    case "capitalizado":
      return text
        .toLocaleLowerCase("pt-BR")
        .split(/\s+/)
        .filter((w) => w !== "")
        .map((w, i) => (i > 0 && PARTICULAS.has(w) ? w : capitalizeWord(w)))
        .join(" ");
    default:
      return text;
  }
}

/** A class name split into its course and a trailing year (19xx or 20xx); no year: all course. */
export function splitTurma(nome: string): { curso: string; ano: string } {
  const m = /^(.*?)[\s-]*((?:19|20)\d{2})\s*$/.exec(nome);
  if (!m) return { curso: nome.trim(), ano: "" };
  return { curso: m[1]!.trim(), ano: m[2]! };
}

/** A position from 1, padded with zeros to the digits of the total. */
export const padIndice = (position: number, total: number): string =>
  String(position).padStart(String(Math.max(total, position)).length, "0");

const words = (name: string) => name.trim().split(/\s+/).filter((w) => w !== "");

function withCampos(values: ConviteValores, layout: Pick<ConviteLayout, "campos">, exemplo: boolean): ConviteValores {
  for (const campo of layout.campos) values[campo.chave] = exemplo && campo.valor === "" ? campo.label : campo.valor;
  return values;
}

/**
 * The variables of one row. `index` counts from 0 in the batch of `total` rows; indice shows it
 * from 1. Custom fields come after the built-in variables (one named like a built-in replaces it),
 * and the row's overrides come last.
 */
export function conviteValues(
  layout: Pick<ConviteLayout, "campos" | "turmaNome">,
  item: ConviteItem,
  index: number,
  total: number,
): ConviteValores {
  const nome = item.formandoNome;
  const parts = words(nome);
  const turma = item.turmaNome || layout.turmaNome || "";
  const { curso, ano } = splitTurma(turma);
  const values: ConviteValores = {
    nome,
    primeiro_nome: parts[0] ?? "",
    ultimo_nome: parts.length > 1 ? parts[parts.length - 1]! : "",
    nome_convite: item.nomeConvite || nome,
    turma,
    codigo_turma: item.turmaCodigo ?? "",
    curso,
    ano,
    email: item.email ?? "",
    indice: padIndice(index + 1, total),
    total: String(total),
  };
  withCampos(values, layout, false);
  for (const [name, value] of Object.entries(item.overrides)) values[name.toLowerCase()] = value;
  return values;
}

/** Values for previews without a row: the examples, the layout's class, and each custom field's value else its label. */
export function exampleValues(layout: Pick<ConviteLayout, "campos" | "turmaNome">): ConviteValores {
  const values: ConviteValores = Object.fromEntries(CONVITE_VARIABLES.map((v) => [v.nome, v.exemplo]));
  if (layout.turmaNome) {
    const { curso, ano } = splitTurma(layout.turmaNome);
    values.turma = layout.turmaNome;
    values.curso = curso;
    if (ano) values.ano = ano;
  }
  return withCampos(values, layout, true);
}
