import { act, fireEvent, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Selecao } from "../types";
import { renderStudio, requestsTo, studioWorld } from "../shared/testkit";
import { NovaSelecaoModal } from "./NovaSelecaoModal";
import { canAbrirEsteira } from "./SelecaoView";
import { SelecoesHome } from "./SelecoesHome";
import { SelecoesWorkspace } from "./SelecoesWorkspace";

describe("selections", () => {
  it.each([
    ["Concluida", 3, true],
    ["concluída", 1, true],
    ["Concluida", 0, false],
    ["EmSelecao", 5, false],
  ])("%s with %i selected opens the production line: %s", (status, n, want) =>
    expect(canAbrirEsteira({ status, fotos_selecionadas: n })).toBe(want));

  // In its own window the system's title bar closes the form; over the main window its head does.
  it.each([["window", 0], ["overlay", 1]] as const)("the new-selection form as %s has %i close buttons of its own", (display, n) => {
    const ui = renderStudio(<NovaSelecaoModal display={display} onClose={() => {}} onCreated={() => {}} />, studioWorld());
    expect(ui.queryAllByRole("button", { name: "Fechar" })).toHaveLength(n);
    expect(ui.getByRole("button", { name: "Cancelar" })).toBeTruthy();
  });

  it("pages the home grid 24 at a time and a new search returns to page 1", () => {
    const selecoes = Array.from({ length: 30 }, (_, i): Selecao => ({ id: i + 1, status: "Aguardando", formando_nome: i < 25 ? `Ana ${i}` : `Beto ${i}` }));
    const ui = renderStudio(<SelecoesHome selecoes={selecoes} loading={false} onOpen={() => {}} onNova={() => {}} />, studioWorld());
    const search = ui.getByPlaceholderText("Buscar formando, serviço ou turma…");
    fireEvent.change(search, { target: { value: "ana" } });
    expect(ui.getAllByRole("button", { name: /Ana \d+/ })).toHaveLength(24);
    fireEvent.click(ui.getByRole("button", { name: "2" }));
    expect(ui.getAllByRole("button", { name: /Ana \d+/ })).toHaveLength(1);
    fireEvent.change(search, { target: { value: "an" } });
    expect(ui.getAllByRole("button", { name: /Ana \d+/ })).toHaveLength(24);
  });

  it("refuses included photos of -1 or 2.5 when creating a selection", async () => {
    const world = studioWorld();
    const created = vi.fn();
    const ui = renderStudio(<NovaSelecaoModal display="overlay" onClose={() => {}} onCreated={created} />, world);
    fireEvent.click(ui.getByRole("button", { name: /Todos/ }));
    fireEvent.click(await ui.findByRole("option", { name: /GABRIELA RAMOS TEIXEIRA/ }));
    const qtd = ui.getByLabelText(/Fotos inclusas/);
    for (const typed of ["-1", "2.5"]) {
      fireEvent.change(qtd, { target: { value: typed } });
      await act(async () => void fireEvent.click(ui.getByRole("button", { name: "Criar seleção" })));
      await ui.findByText("A quantidade de fotos inclusas deve ser um número inteiro, 0 ou mais.");
    }
    expect(requestsTo(world.api, "POST", "/api/admin/estudio/selecoes")).toHaveLength(0);
    expect(created).not.toHaveBeenCalled();
  });

  it("selects a selection created in another window", async () => {
    const world = studioWorld();
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    const ui = renderStudio(<SelecoesWorkspace />, world);
    await ui.findAllByText("Ana Beatriz Souza");
    const nova = world.api.add("selecoes", { formando_nome: "Recém Criada", status: "Aguardando" });
    world.api.add("selecao_fotos", { selecao_id: nova.id, url_original: "https://cdn.test/a.jpg?X-Amz-Signature=segredo" });
    await act(async () => world.desktop.emitFrom("other", "uploader:selecao-created", { id: nova.id }));
    await waitFor(() => expect(ui.getAllByText("Recém Criada").length).toBeGreaterThan(0));
    await ui.findByText("Fotos da seleção");
    await waitFor(() => expect(info).toHaveBeenCalled());
    // The signed address reaches the console without its signature.
    expect(JSON.stringify(info.mock.calls)).not.toContain("segredo");
    info.mockRestore();
  });
});
