import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openEsteira } from "./testScreen";

const primary = () =>
  waitFor(() => {
    const button = document.querySelector<HTMLButtonElement>(".esteira-head-actions .btn--primary");
    if (!button) throw new Error("no primary button yet");
    return button;
  });

async function clickPrimary(label: string) {
  const button = await waitFor(async () => {
    const found = await primary();
    if (found.textContent !== label || found.disabled) throw new Error(`waiting for "${label}", have "${found.textContent}"`);
    return found;
  }, { timeout: 5000 });
  fireEvent.click(button);
}

describe("invitation flow: proofs and outputs", () => {
  // jsdom has no 2D canvas: previews and renders fail with their message.
  beforeEach(() => void vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null));
  afterEach(() => vi.restoreAllMocks());

  it("proofs the class's saved layout, keeps one graduate's text, then checks the destinations before a run", async () => {
    const { api, saved } = openEsteira({ mode: "convite", step: "turma" });
    fireEvent.click(await screen.findByRole("button", { name: /Medicina 2026/ }, { timeout: 5000 }));
    await clickPrimary("Continuar com 12 convite(s)");
    await clickPrimary("Continuar para as provas");

    // The class's layout as the server lists it, without a copy on this computer.
    await screen.findByText("12 convite(s) montados com o layout Convite Medicina 2026. Clique em um card para ajustar o enquadramento da foto ou os textos daquele formando.",
      {}, { timeout: 5000 });
    expect(document.querySelectorAll(".convite-prova")).toHaveLength(12);
    fireEvent.change(screen.getByPlaceholderText("Buscar formando…"), { target: { value: "ana souza" } });
    expect(document.querySelectorAll(".convite-prova")).toHaveLength(2);

    fireEvent.click(screen.getAllByTitle("Ajustar este convite")[0]!);
    const dialog = await screen.findByRole("dialog");
    // Both photo slots of the layout show this graduate's main photo.
    expect(within(dialog).getAllByText("CONV_002_1.jpg")).toHaveLength(2);
    expect(within(dialog).getByText("Foto no vazado 2")).toBeTruthy();
    const nome = within(dialog).getByLabelText("Nome escolhido para o convite · nome_convite");
    fireEvent.change(nome, { target: { value: "Aninha" } });
    fireEvent.click(within(dialog).getByText("Concluir ajuste"));
    expect(saved().convite.itens.find((i: { formandoNome: string; overrides: object }) => Object.keys(i.overrides).length > 0).overrides)
      .toEqual({ nome_convite: "Aninha" });
    expect(screen.getByText("ajustado")).toBeTruthy();
    fireEvent.click(screen.getByText("Limpar todos os ajustes"));
    expect(screen.queryByText("ajustado")).toBeNull();

    await clickPrimary("Gerar 12 convite(s)");
    await screen.findByText("Saída dos convites");
    const check = (label: string) => screen.getByRole("checkbox", { name: label });
    fireEvent.click(await clickable("Gerar 12 convite(s)"));
    expect(await screen.findByText("Escolha a pasta de destino.")).toBeTruthy();
    fireEvent.click(check("Pasta no computador"));
    fireEvent.click(await clickable("Gerar 12 convite(s)"));
    expect(await screen.findByText("Escolha pelo menos um destino.")).toBeTruthy();

    // Approval only: the renderer has no canvas here, so the run stops with its message and offers a retry.
    fireEvent.click(check("Aprovação do formando"));
    expect((screen.getByDisplayValue("Convite de graduella · Medicina 2026") as HTMLInputElement)).toBeTruthy();
    fireEvent.click(await clickable("Gerar 12 convite(s)"));
    expect(await screen.findByText("Canvas indisponível.", {}, { timeout: 5000 })).toBeTruthy();
    // The header's button follows the step's next render.
    await waitFor(async () => expect((await primary()).textContent).toBe("Tentar novamente"));
    expect(api.log().some((e) => e.path.endsWith("/convites/aprovacao"))).toBe(false);
  });
});

const clickable = (label: string) => waitFor(async () => {
  const found = await primary();
  if (found.textContent !== label) throw new Error(`waiting for "${label}"`);
  return found;
});
