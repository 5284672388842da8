import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openEsteira } from "./testScreen";

const names = () => [...document.querySelectorAll(".convite-layout-card > strong")].map((e) => e.textContent);
const header = (label: string) =>
  waitFor(() => {
    const button = [...document.querySelectorAll<HTMLButtonElement>(".esteira-head-actions button")].find((b) => b.textContent === label);
    if (!button) throw new Error(`no "${label}" yet`);
    return button;
  });

describe("the layout library", () => {
  beforeEach(() => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    // The request layer and the store report the offline part on the console.
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  it("lists models first, saves a new model offline on this computer, and deletes it", async () => {
    const { api } = openEsteira({ mode: "layouts", step: "biblioteca" });
    await waitFor(() => expect(names()).toEqual(["Modelo clássico", "Convite Medicina 2026"]), { timeout: 5000 });
    fireEvent.click(screen.getByRole("button", { name: "De turmas" }));
    expect(names()).toEqual(["Convite Medicina 2026"]);
    fireEvent.click(screen.getByRole("button", { name: "Todos" }));

    fireEvent.click(await header("Novo modelo"));
    const nome = await screen.findByPlaceholderText("Nome do layout");
    expect((nome as HTMLInputElement).value).toBe("Novo modelo de convite");
    fireEvent.change(nome, { target: { value: "  " } });
    fireEvent.click(await header("Salvar layout"));
    expect(await screen.findByText("Dê um nome ao layout antes de salvar.")).toBeTruthy();

    api.control("POST", "/convites", { offline: true });
    fireEvent.change(nome, { target: { value: "Modelo dourado" } });
    fireEvent.click(await header("Salvar layout"));
    await screen.findByText(/^Layout salvo neste computador\. .+\. Ele sobe sozinho na próxima tentativa\.$/, {}, { timeout: 10000 });
    expect((await header("Salvo")).disabled).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Biblioteca" }));
    await waitFor(() => expect(names()).toContain("Modelo dourado"), { timeout: 5000 });
    expect(screen.getByText("offline")).toBeTruthy();
    const card = [...document.querySelectorAll<HTMLElement>(".convite-layout-card")].find((c) => c.textContent?.includes("Modelo dourado"))!;
    expect(within(card).getByText(/^Modelo da empresa · só neste PC$/)).toBeTruthy();

    api.control("POST", "/convites", { offline: false });
    fireEvent.click(within(card).getByRole("button", { name: "Excluir" }));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Excluir" }));
    expect(await screen.findByText("Layout excluído.")).toBeTruthy();
    await waitFor(() => expect(names()).not.toContain("Modelo dourado"), { timeout: 5000 });
  });
});
