import { act, fireEvent, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Selecao } from "../types";
import { renderStudio, requestsTo, studioWorld } from "../shared/testkit";
import { SelecaoActions } from "./SelecaoActions";
import { SelecaoInfo } from "./SelecaoInfo";

const E = "/api/admin/estudio";
const buttons = (ui: ReturnType<typeof renderStudio>) => ui.getAllByRole("button").map((b: HTMLElement) => b.textContent?.trim());

describe("SelecaoActions", () => {
  it.each([
    ["pendente", 0, ["Enviar para seleção", "Liberar no app (Em casa)", "Enviar para produção", "Cancelar", "Excluir"]],
    ["Arquivada", 0, ["Liberar no app (Em casa)", "Enviar para produção", "Cancelar", "Excluir"]],
    ["Cancelada", 1, ["Reabrir seleção", "Liberar no app (Em casa)", "Excluir"]],
  ])("a selection %j (in production: %i) offers %j", (status, emProducao, want) => {
    const ui = renderStudio(<SelecaoActions selecao={{ id: 1, status, em_producao: emProducao as 0 | 1 }} />, studioWorld());
    expect(buttons(ui)).toEqual(want);
  });

  it("moves the status, says so with the new label and waits for onChanged; a deletion asks first", async () => {
    const world = studioWorld();
    const ana = world.api.world.all("selecoes").find((s) => s.status === "EmSelecao") as unknown as Selecao;
    let changed = 0;
    let deleted = 0;
    const ui = renderStudio(<SelecaoActions selecao={ana} onChanged={() => void changed++} onDeleted={() => void deleted++} />, world);
    await act(async () => void fireEvent.click(ui.getByRole("button", { name: "Concluir seleção" })));
    await ui.findByText('Status alterado para "Concluída".');
    expect(requestsTo(world.api, "PUT", `${E}/selecoes/${ana.id}`).map((r) => r.body)).toEqual([{ status: "Concluida" }]);
    expect(changed).toBe(1);

    fireEvent.click(ui.getByRole("button", { name: "Excluir" }));
    expect(requestsTo(world.api, "DELETE", `${E}/selecoes/${ana.id}`)).toHaveLength(0);
    await act(async () => void fireEvent.click(ui.getByRole("button", { name: "Sim" })));
    await ui.findByText("Seleção excluída.");
    expect(deleted).toBe(1);
    expect(world.api.world.get("selecoes", ana.id)).toBeNull();
  });
});

describe("SelecaoInfo", () => {
  const bruno = (world: ReturnType<typeof studioWorld>) =>
    world.api.world.all("selecoes").find((s) => s.assinatura_digital === "/uploads/assinaturas/bruno.png") as unknown as Selecao;

  it("reads money the pt-BR way and refuses what it cannot read", async () => {
    const world = studioWorld();
    const selecao = bruno(world);
    const ui = renderStudio(<SelecaoInfo selecao={selecao} />, world);
    const valor = ui.getByLabelText("Valor recebido") as HTMLInputElement;
    // The balance (1240 - 300 - 200) is offered once the payments load.
    await waitFor(() => expect(valor.value).toBe("740,00"));
    fireEvent.change(valor, { target: { value: "1,234.56" } });
    fireEvent.click(ui.getByRole("button", { name: /Registrar recebimento/ }));
    await ui.findByText("Informe um valor válido.");
    fireEvent.change(valor, { target: { value: "1.234,56" } });
    await act(async () => void fireEvent.click(ui.getByRole("button", { name: /Registrar recebimento/ })));
    await ui.findByText("Recebimento registrado.");
    expect(requestsTo(world.api, "POST", `${E}/selecoes/${selecao.id}/pagamentos`).map((r) => (r.body as { valor: number }).valor)).toEqual([1234.56]);
  });

  it("refuses a quantity of included photos that is not a whole number 0 or more", async () => {
    const world = studioWorld();
    const selecao = bruno(world);
    const ui = renderStudio(<SelecaoInfo selecao={selecao} />, world);
    await act(async () => {});
    const qtd = ui.getByLabelText(/Qtd\. de fotos inclusas/);
    for (const typed of ["-1", "2.5"]) {
      fireEvent.change(qtd, { target: { value: typed } });
      await act(async () => void fireEvent.click(ui.getByRole("button", { name: "Salvar" })));
      await ui.findByText("A quantidade de fotos inclusas deve ser um número inteiro, 0 ou mais.");
    }
    expect(ui.queryByText("Dados da seleção salvos.")).toBeNull();
    expect(requestsTo(world.api, "PUT", `${E}/selecoes/${selecao.id}`)).toHaveLength(0);
    fireEvent.change(qtd, { target: { value: "12" } });
    await act(async () => void fireEvent.click(ui.getByRole("button", { name: "Salvar" })));
    await ui.findByText("Dados da seleção salvos.");
    expect(requestsTo(world.api, "PUT", `${E}/selecoes/${selecao.id}`).map((r) => (r.body as { qtd_fotos_inclusas: unknown }).qtd_fotos_inclusas)).toEqual([12]);
  });

  it("checks the installment plan in order and sends an empty down payment as 0", async () => {
    const world = studioWorld();
    const selecao = bruno(world);
    const ui = renderStudio(<SelecaoInfo selecao={selecao} />, world);
    await act(async () => {});
    const gerar = ui.getByRole("button", { name: /Gerar parcelas/ });
    const entrada = ui.getByLabelText(/^Entrada/) as HTMLInputElement;
    const total = ui.getByLabelText("Valor total") as HTMLInputElement;
    expect(total.value).toBe("1240,00");
    fireEvent.change(entrada, { target: { value: "1.240" } });
    fireEvent.click(gerar);
    await ui.findByText("A entrada deve ser menor que o valor total.");
    fireEvent.change(entrada, { target: { value: "" } });
    fireEvent.change(ui.getByLabelText("Nº de parcelas"), { target: { value: "3" } });
    await act(async () => void fireEvent.click(gerar));
    await ui.findByText("3 parcela(s) gerada(s).");
    const [sent] = requestsTo(world.api, "POST", `${E}/selecoes/${selecao.id}/gerar-parcelas`).map((r) => r.body as Record<string, unknown>);
    expect(sent).toMatchObject({ valor_total: 1240, num_parcelas: 3, valor_entrada: 0, forma_pagamento: "pix" });
    expect(sent).not.toHaveProperty("observacoes");
  });
});
