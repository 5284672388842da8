import { act, fireEvent } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderStudio, requestsTo, studioWorld } from "../shared/testkit";
import { PedidoView } from "./PedidoView";
import { pedidoValor } from "./valor";

const G = "/api/galerias-admin/selecao-pedidos";

describe("orders", () => {
  it.each([
    [25, 25],
    ["50.00", 50],
    [" 12.5 ", 12.5],
    ["R$ 50", 0],
    ["", 0],
    [null, 0],
    [Number.NaN, 0],
  ])("a total of %j is %d", (value, want) => expect(pedidoValor(value)).toBe(want));

  it("moves an order along its table and ends without actions", async () => {
    const world = studioWorld();
    const pedido = world.api.add("pedidos", { status: "em_producao", formando_nome: "Lia", valor_total: "50.00" });
    const ui = renderStudio(<PedidoView pedidoId={pedido.id as number} />, world);
    await ui.findByText("Lia");
    expect(ui.getByText(/R\$\s50,00/)).toBeTruthy();
    expect(ui.getByRole("button", { name: /Cancelar/ }).className).toContain("btn--danger");
    await act(async () => void fireEvent.click(ui.getByRole("button", { name: /Marcar entregue/ })));
    await ui.findByText('Pedido marcado como "Entregue"');
    expect(requestsTo(world.api, "PUT", `${G}/${pedido.id}/status`).map((r) => r.body)).toEqual([{ status: "entregue" }]);
    expect(ui.getByText("Pedido entregue sem ações.")).toBeTruthy();
    expect(ui.queryByRole("button", { name: /Cancelar/ })).toBeNull();
  });
});
