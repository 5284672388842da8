import type { KanbanCard, KanbanColuna, NivelPrazo, Selecao } from "../types";
import { deliveryColumnOf, filterAndSortRows, nextListSort, planBulkMove, planMove, reorganize, swapColumn, withExclusiveFlag, type ListRow } from "./board";
import { deadlineLevelOf, defaultDeadlineLevels } from "./deadline";

const NOW = Date.parse("2026-03-20T12:00:00Z");
const daysAgo = (n: number) => new Date(NOW - n * 86_400_000).toISOString();

describe("deadlineLevelOf", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  const allLimited: NivelPrazo[] = [
    { nivel: 0, label: "Curto", max_dias: 2, cor: "#000001" },
    { nivel: 1, label: "Longo", max_dias: 5, cor: "#000002" },
  ];

  it.each([
    [daysAgo(7), null, [], { dias: 7, label: "No prazo", cor: "#22c55e" }],
    [daysAgo(8), null, [], { dias: 8, label: "Atenção", cor: "#eab308" }],
    [daysAgo(15), null, [], { dias: 15, label: "Atrasado", cor: "#f97316" }],
    [daysAgo(22), null, [], { dias: 22, label: "Crítico", cor: "#ef4444" }],
    [daysAgo(-3), null, [], { dias: 0, label: "No prazo", cor: "#22c55e" }],
    [null, daysAgo(9), [], { dias: 9, label: "Atenção", cor: "#eab308" }],
    [daysAgo(30), null, allLimited, { dias: 30, label: "Longo", cor: "#000002" }],
    [null, null, [], null],
    ["ontem", null, [], null],
    ["", "not a date", [], null],
  ] as const)("entrada %s, fallback %s", (entrada, fallback, levels, want) => {
    expect(deadlineLevelOf(entrada, fallback, levels as NivelPrazo[])).toEqual(want);
  });

  it("uses the defaults for an absent list", () => {
    expect(deadlineLevelOf(daysAgo(1), null, null)?.label).toBe("No prazo");
    expect(defaultDeadlineLevels.map((l) => l.max_dias)).toEqual([7, 14, 21, null]);
  });
});

const card = (selecao_id: number, coluna_id: number, ordem: number): KanbanCard => ({ selecao_id, coluna_id, ordem });
// Column 1: 11, 12, 13; column 2: 21, 22.
const CARDS = [card(11, 1, 0), card(12, 1, 1), card(13, 1, 2), card(21, 2, 0), card(22, 2, 1)];
const orderOf = (cards: KanbanCard[], col: number) =>
  cards.filter((c) => c.coluna_id === col).sort((a, b) => a.ordem - b.ordem).map((c) => c.selecao_id);

describe("planMove", () => {
  it.each([
    ["onto itself", 12, { colunaId: 1, beforeId: 12 }, [11, 12, 13], 1, false],
    ["down onto a later card: after it", 11, { colunaId: 1, beforeId: 13 }, [12, 13, 11], 2, false],
    ["down onto the next card: after it", 11, { colunaId: 1, beforeId: 12 }, [12, 11, 13], 1, false],
    ["up onto an earlier card: before it", 13, { colunaId: 1, beforeId: 11 }, [13, 11, 12], 0, false],
    ["the end of its own column", 11, { colunaId: 1 }, [12, 13, 11], 2, false],
    ["onto a card of another column: before it", 12, { colunaId: 2, beforeId: 22 }, [21, 12, 22], 1, true],
    ["onto another column: its end", 12, { colunaId: 2 }, [21, 22, 12], 2, true],
  ] as const)("%s", (_name, moved, target, want, position, crossed) => {
    const plan = planMove(CARDS, moved, target, "2026-03-20T12:00:00.000Z")!;
    expect(orderOf(plan.cards, target.colunaId)).toEqual(want);
    expect(plan.position).toBe(position);
    expect(plan.ordens).toEqual(want.map((selecao_id, ordem) => ({ selecao_id, ordem })));
    expect(plan.move).toEqual(crossed ? { selecao_id: moved, coluna_destino_id: target.colunaId, ordem: position } : null);
    expect(plan.cards.find((c) => c.selecao_id === moved)?.moved_at).toBe("2026-03-20T12:00:00.000Z");
  });

  it("leaves the numbers of the column the card left", () => {
    const plan = planMove(CARDS, 11, { colunaId: 2 }, "x")!;
    expect(plan.cards.filter((c) => c.coluna_id === 1).map((c) => [c.selecao_id, c.ordem])).toEqual([[12, 1], [13, 2]]);
  });
});

describe("planBulkMove", () => {
  it("appends the marked cards by ordem and stamps them", () => {
    const plan = planBulkMove(CARDS, new Set(["13", "11", "22"]), 2, "now");
    expect(plan.ids).toEqual([11, 22, 13]);
    expect(orderOf(plan.cards, 2)).toEqual([21, 11, 22, 13]);
    expect(plan.cards.filter((c) => c.moved_at === "now").map((c) => c.selecao_id)).toEqual([11, 13, 22]);
  });
});

describe("reorganize", () => {
  const colunas = [{ id: 1, nome: "A", cor: "" }, { id: 2, nome: "B", cor: "" }] as KanbanColuna[];
  const sel = (id: number, fields: Partial<Selecao>) => [String(id), { id, status: "Concluida", ...fields } as Selecao] as const;
  const summaries = new Map([
    sel(11, { data_envio: "2026-03-01T10:00:00Z", formando_nome: "Érica" }),
    sel(12, { data_envio: "invalid", formando_nome: "bruno" }),
    sel(13, { data_envio: "2026-03-05T10:00:00Z" }),
    sel(21, { data_envio: "2026-02-01T10:00:00Z", formando_nome: "Zé" }),
    sel(22, { formando_nome: "Ana" }),
  ]);

  it.each([
    ["envio_desc", [13, 11, 12], [21, 22]],
    ["envio_asc", [12, 11, 13], [22, 21]],
    ["nome_az", [13, 12, 11], [22, 21]],
    ["nome_za", [11, 12, 13], [21, 22]],
  ] as const)("%s", (key, col1, col2) => {
    const { cards, ordens } = reorganize(colunas, CARDS, key, summaries);
    expect(orderOf(cards, 1)).toEqual(col1);
    expect(orderOf(cards, 2)).toEqual(col2);
    expect(ordens).toHaveLength(5);
  });

  it("puts the cards that entered production first at the top for prazo", () => {
    const cards = [
      { ...card(11, 1, 0), entrada_producao: "2026-03-10T00:00:00Z" },
      { ...card(12, 1, 1), moved_at: "2026-03-01T00:00:00Z" },
      { ...card(13, 1, 2), entrada_producao: "2026-03-05T00:00:00Z", moved_at: "2026-02-01T00:00:00Z" },
    ];
    expect(orderOf(reorganize(colunas, cards, "prazo", summaries).cards, 1)).toEqual([12, 13, 11]);
  });
});

describe("columns", () => {
  const colunas = [{ id: 1, nome: "A", cor: "", finaliza_selecao: 1 }, { id: 2, nome: "B", cor: "" }, { id: 3, nome: "C", cor: "" }] as KanbanColuna[];

  it("keeps one column per flag", () => {
    expect(withExclusiveFlag(colunas, 2, "finaliza_selecao").map((c) => c.finaliza_selecao)).toEqual([false, true, false]);
  });

  it("finds the delivery column: the first finishing one, else the last", () => {
    expect(deliveryColumnOf(colunas)?.id).toBe(1);
    expect(deliveryColumnOf(colunas.map((c) => ({ ...c, finaliza_selecao: "0" as const })))?.id).toBe(3);
    expect(deliveryColumnOf([])).toBeNull();
  });

  it("swaps with a neighbour and not past the ends", () => {
    expect(swapColumn(colunas, 2, 1)?.map((c) => c.id)).toEqual([1, 3, 2]);
    expect(swapColumn(colunas, 1, -1)).toBeNull();
    expect(swapColumn(colunas, 3, 1)).toBeNull();
  });
});

describe("list view", () => {
  const rows: ListRow[] = [
    { card: card(1, 1, 0), selecao: { id: 1, status: "", formando_nome: "Bia", turma_nome: "Direito", fotos_selecionadas: 9 }, coluna: { id: 1, nome: "Zeta", cor: "" } },
    { card: card(2, 2, 0), selecao: { id: 2, status: "", formando_nome: "ana", servico_nome: "Ensaio Externo", fotos_selecionadas: 10 }, coluna: { id: 2, nome: "Alfa", cor: "" } },
    { card: card(3, 2, 1), selecao: undefined, coluna: { id: 2, nome: "Alfa", cor: "" } },
  ];
  const names = (list: ListRow[]) => list.map((r) => r.card.selecao_id);

  it("sorts by the chosen header and reverses on a second click", () => {
    expect(names(filterAndSortRows(rows, "", "", { key: "nome", dir: "asc" }))).toEqual([2, 1, 3]);
    expect(names(filterAndSortRows(rows, "", "", { key: "fotos", dir: "desc" }))).toEqual([2, 1, 3]);
    expect(names(filterAndSortRows(rows, "", "", { key: "etapa", dir: "asc" }))).toEqual([2, 3, 1]);
    expect(nextListSort({ key: "nome", dir: "asc" }, "nome")).toEqual({ key: "nome", dir: "desc" });
    expect(nextListSort({ key: "nome", dir: "desc" }, "fotos")).toEqual({ key: "fotos", dir: "asc" });
  });

  it("searches name, class and service, case-insensitively, within a column", () => {
    expect(names(filterAndSortRows(rows, "DIREITO", "", { key: "nome", dir: "asc" }))).toEqual([1]);
    expect(names(filterAndSortRows(rows, "externo", "", { key: "nome", dir: "asc" }))).toEqual([2]);
    expect(names(filterAndSortRows(rows, "seleção #3", "2", { key: "nome", dir: "asc" }))).toEqual([3]);
    expect(names(filterAndSortRows(rows, "", "1", { key: "nome", dir: "asc" }))).toEqual([1]);
  });
});
