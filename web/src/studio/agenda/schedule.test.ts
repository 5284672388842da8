import type { Agendamento, Fotografo, ResumoFormando } from "../types";
import { buildColumns, financeState, layoutLanes, mergeById, parseTime, pessoas, statusActions, type Resumo } from "./schedule";

describe("parseTime", () => {
  it.each([
    ["9:05", 545], ["09:30", 570], ["09:30:00", 570], ["22:00", 1320], ["", 0], ["nove", 0], ["9h30", 0], [null, 0],
  ] as const)("%s is %i minutes", (text, want) => expect(parseTime(text)).toBe(want));
});

describe("layoutLanes", () => {
  type Ev = { id: string; s: string; e?: string };
  const place = (events: Ev[]) =>
    Object.fromEntries(
      layoutLanes(events, (ev) => parseTime(ev.s), (ev) => parseTime(ev.e ?? ev.s)).map((p) => [p.item.id, [p.top, p.height, p.lane, p.lanes]]),
    );

  it("shares a cluster between overlapping shoots and starts a new one after them", () => {
    expect(place([{ id: "c", s: "10:30", e: "11:00" }, { id: "a", s: "09:00", e: "10:00" }, { id: "b", s: "09:30", e: "10:30" }])).toEqual({
      a: [336, 112, 0, 2],
      b: [392, 112, 1, 2],
      c: [504, 56, 0, 1],
    });
  });

  it("reuses a lane freed inside a cluster", () => {
    const out = place([{ id: "a", s: "09:00", e: "12:00" }, { id: "b", s: "09:00", e: "10:00" }, { id: "c", s: "10:00", e: "11:00" }]);
    expect(out.b?.[2]).toBe(0);
    expect(out.a?.[2]).toBe(1);
    expect(out.c?.[2]).toBe(0);
    expect(out.a?.[3]).toBe(2);
  });

  it.each([
    ["no end: 30 minutes", { id: "x", s: "08:00" }, [224, 56]],
    ["before 06:00: above the top", { id: "x", s: "05:00", e: "07:00" }, [-112, 224]],
    ["at 06:00: the top", { id: "x", s: "06:00", e: "06:30" }, [0, 56]],
  ] as const)("%s", (_name, ev, [top, height]) => {
    expect(place([ev as Ev]).x?.slice(0, 2)).toEqual([top, height]);
  });
});

describe("columns", () => {
  const ag = (id: number, fotografo_id: number | null): Agendamento => ({ id, fotografo_id, data_agendamento: "2026-03-20", status: "Pendente" });
  const f = (id: number, ativo: Fotografo["ativo"], extra: Partial<Fotografo> = {}): Fotografo => ({ id, nome: `F${id}`, ativo, ...extra });

  it("keeps active photographers in order, hides the rest and gathers unassigned shoots last", () => {
    const cols = buildColumns([f(2, 1, { tipo: "Videomaker", cor: "#111111" }), f(1, "1"), f(3, 0), f(4, false)],
      [ag(1, 1), ag(2, 3), ag(3, null), ag(4, 9), ag(5, 2)]);
    expect(cols.map((c) => [c.nome, c.tipo, c.cor, c.items.map((a) => a.id)])).toEqual([
      ["F2", "Videomaker", "#111111", [5]],
      ["F1", "Fotógrafo", "#3b82f6", [1]],
      ["Sem fotógrafo", null, "#94a3b8", [3]],
    ]);
  });

  it("merges the two lists of the day without repeating an appointment", () => {
    expect(mergeById([ag(1, 1), ag(2, 1)], [ag(2, 1), ag(3, 1)], null).map((a) => a.id)).toEqual([1, 2, 3]);
  });
});

describe("the detail", () => {
  const ok = (parcelas?: ResumoFormando["parcelas"]): Resumo => ({ state: "ok", data: parcelas ? { success: true, parcelas } : { success: true } });
  const p = (total: number, pagas: number, atrasadas: number, extra = {}) => ({ total, pagas, atrasadas, valor_atrasado: 0, ...extra });

  it.each([
    ["no link", false, { state: "none" }, "Sem vínculo", "Cliente externo — sem formando vinculado."],
    ["loading", true, { state: "loading" }, "Carregando…", "Buscando situação financeira…"],
    ["failed", true, { state: "failed", message: "x" }, "Indisponível", "Não foi possível carregar a situação financeira."],
    ["no installments", true, ok(), "Sem parcelas", "Nenhuma parcela cadastrada."],
    ["overdue", true, ok(p(4, 1, 2, { valor_atrasado: 740 })), "2 em atraso", "Total em atraso: "],
    ["paid", true, ok(p(3, 3, 0)), "Quitado", "Plano totalmente quitado."],
    ["up to date", true, ok(p(3, 1, 0)), "Em dia", "Todas as parcelas em dia."],
    ["up to date, next due", true, ok(p(3, 1, 0, { proximo_vencimento: "2026-04-05" })), "Em dia", "Todas as parcelas em dia. Próximo vencimento: 05/04/2026"],
  ] as const)("financial state: %s", (_name, linked, resumo, badge, line) => {
    const state = financeState(linked, resumo as Resumo);
    expect([state.badge, state.line]).toEqual([badge, line]);
  });

  it("shows the overdue total in reais", () => {
    expect(financeState(true, ok(p(4, 1, 2, { valor_atrasado: 740 }))).value).toBe("R$\u00a0740,00");
  });

  it.each([[0, " 1 pessoa"], [null, " 1 pessoa"], [1, " 1 pessoa"], [3, " 3 pessoas"]] as const)("%s participants: %s", (n, want) =>
    expect(pessoas(n)).toBe(want));

  it.each([
    ["Pendente", [" Confirmar", "Não compareceu", "Cancelar"]],
    ["Confirmado", ["Não compareceu", "Cancelar"]],
    ["Reagendado", ["Não compareceu", "Cancelar"]],
    ["Cancelado", []], ["Realizado", []], ["Não Compareceu", []],
  ] as const)("actions for %s", (status, labels) => expect(statusActions(status).map((a) => a.label)).toEqual(labels));
});
