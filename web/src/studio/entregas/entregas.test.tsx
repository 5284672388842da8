import { act, fireEvent, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderStudio, requestsTo, studioWorld } from "../shared/testkit";
import { EntregasWorkspace } from "./EntregasWorkspace";
import { EntregaView } from "./EntregaView";

const E = "/api/admin/estudio";

describe("EntregasWorkspace", () => {
  it("searches on the server once typing settles, back on page 1", async () => {
    const world = studioWorld();
    for (let i = 0; i < 30; i++) world.api.add("entregas", { formando_nome: `Formando extra ${i}` });
    const ui = renderStudio(<EntregasWorkspace />, world);
    fireEvent.click(await ui.findByRole("button", { name: "2" }));
    await waitFor(() => expect(requestsTo(world.api, "GET", `${E}/entregas`).some((r) => Object.fromEntries(r.query).page === "2")).toBe(true));
    world.api.clearLog();

    // Keystrokes of one task: no timer can run between them.
    const field = ui.getAllByPlaceholderText("Buscar formando…")[0]!;
    for (const text of ["e", "ex", "ext", "extra 1 "]) fireEvent.change(field, { target: { value: text } });
    await waitFor(() => expect(requestsTo(world.api, "GET", `${E}/entregas`)).toHaveLength(1));
    const [only] = requestsTo(world.api, "GET", `${E}/entregas`);
    expect(Object.fromEntries(only!.query)).toEqual({ page: "1", pageSize: "24", search: "extra 1" });
  });
});

describe("EntregaView", () => {
  it("switches downloads at once and back when the server refuses; no token, no link", async () => {
    const world = studioWorld();
    const entrega = world.api.add("entregas", { formando_nome: "Sem Token", Token: null, PermiteDownload: 1 });
    world.api.fault({ action: "status", status: 500, body: { message: "falhou" }, match: `${E}/entregas/${entrega.Id}`, method: "PUT", persist: true });
    const ui = renderStudio(<EntregaView entregaId={entrega.Id as number} />, world);
    await ui.findByText("Download liberado");
    expect(ui.queryByRole("button", { name: /Copiar link/ })).toBeNull();
    expect(ui.queryByText("Selecionadas")).toBeNull();
    await act(async () => void fireEvent.click(ui.getByRole("button", { name: /Bloquear download/ })));
    await ui.findByText("Erro ao atualizar download");
    expect(ui.getByText("Download liberado")).toBeTruthy();
    // The same status again sends nothing.
    fireEvent.change(ui.getByLabelText("Status da entrega"), { target: { value: "Pendente" } });
    expect(requestsTo(world.api, "PUT", `${E}/entregas/${entrega.Id}`).map((r) => r.body)).toEqual([{ permite_download: false }]);
  });

  it("compares the linked selection with the delivered files and copies the public link", async () => {
    const world = studioWorld();
    const entrega = world.api.world.all("entregas").find((e) => e.Status === "Disponível" && e.SelecaoId != null)!;
    const copied: string[] = [];
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async (t: string) => void copied.push(t) } });
    const ui = renderStudio(<EntregaView entregaId={entrega.Id as number} />, world);
    await ui.findByText("Faltam 3 de 7 fotos selecionadas serem enviadas:");
    expect(ui.getByText("4/7")).toBeTruthy();
    await act(async () => void fireEvent.click(ui.getByRole("button", { name: /Copiar link/ })));
    await ui.findByText("Link de download copiado");
    expect(copied).toEqual([`https://vamoli.test/entrega/${encodeURIComponent(String(entrega.Token))}`]);
  });
});
