import { describe, expect, it } from "vitest";
import { pedidoMoves, pedidoStatusClass, pedidoStatusLabel, selecaoStatusClass, selecaoStatusKey, selecaoStatusLabel, entregaStatusClass } from "./status";

describe("selection status", () => {
  it.each([
    ["Aguardando", "Aguardando", "status--warn"],
    ["pendente", "Aguardando", "status--warn"],
    ["EmSelecao", "Em seleção", "status--info"],
    ["Em Selecao", "Em seleção", "status--info"],
    ["em_selecao", "Em seleção", "status--info"],
    ["Concluida", "Concluída", "status--ok"],
    ["Expirada", "Expirada", "status--muted"],
    ["Cancelada", "Cancelada", "status--muted"],
    ["Arquivada", "Arquivada", "status--muted"],
    ["", " ", "status--muted"],
  ])("%j shows %j with %s", (status, label, cls) => {
    expect(selecaoStatusLabel(status)).toBe(label);
    expect(selecaoStatusClass(status)).toBe(cls);
  });

  it.each([
    ["Concluida", "concluida"],
    ["Cancelada", "cancelada"],
    ["Expirada", "expirada"],
    ["EmSelecao", "emselecao"],
    ["em_selecao", "emselecao"],
    ["Aguardando", "aguardando"],
    ["pendente", "aguardando"],
    // The tests run in order: a text naming two statuses takes the first test that matches.
    ["Seleção cancelada", "cancelada"],
    ["Pendente de pagamento", "pendente de pagamento"],
    ["Arquivada", "arquivada"],
  ])("key of %j is %j", (status, key) => expect(selecaoStatusKey(status)).toBe(key));
});

describe("delivery and order status", () => {
  it.each([
    ["Pendente", "status--warn"],
    ["Disponível", "status--ok"],
    ["Entregue", "status--info"],
    ["Expirada", "status--muted"],
    ["Cancelada", "status--muted"],
    ["Outro", "status--muted"],
  ])("delivery %s is %s", (status, cls) => expect(entregaStatusClass(status)).toBe(cls));

  it.each([
    ["pendente", "Pendente", "status--warn", ["confirmado:Confirmar", "cancelado:Cancelar"]],
    ["confirmado", "Confirmado", "status--info", ["em_producao:Iniciar produção", "cancelado:Cancelar"]],
    ["em_producao", "Em produção", "status--info", ["entregue:Marcar entregue", "cancelado:Cancelar"]],
    ["entregue", "Entregue", "status--ok", []],
    ["cancelado", "Cancelado", "status--muted", []],
    ["devolvido", "devolvido", "status--muted", []],
    ["", " ", "status--muted", []],
    ["toString", "toString", "status--muted", []],
  ])("order %j: %j, %s, moves %j", (status, label, cls, moves) => {
    expect(pedidoStatusLabel(status)).toBe(label);
    expect(pedidoStatusClass(status)).toBe(cls);
    expect(pedidoMoves(status).map((m) => `${m.status}:${m.button}`)).toEqual(moves);
  });
});
