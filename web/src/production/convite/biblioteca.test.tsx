import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider } from "../../shell/auth";
import { ServicesProvider } from "../../shell/services";
import { createInProcessApi } from "../../testing/fakeApi";
import { createFakeDesktop } from "../../testing/fakeHost";
import { windowServices } from "../../testing/renderScreen";
import { memoryStorage } from "../../testing/storage";
import { ToastProvider } from "../../ui";
import EsteiraView from "../EsteiraView";

function open() {
  const api = createInProcessApi();
  const bases = (["tier1", "tier2", "tier3", "tier4"] as const).map((t) => api.bases[t]);
  const desktop = createFakeDesktop({ config: { apiTierBases: bases } });
  desktop.handle("secret_get", () => null);
  const session = api.signIn("demo");
  const local = memoryStorage();
  local.setItem("vamoli_uploader_esteira_v1:anon", JSON.stringify({ version: 1, mode: "layouts", step: "biblioteca" }));
  const services = windowServices(desktop, "main", { local, httpFetch: api.fetch });
  services.api.setApiAuth({ token: session.access_token, tenantId: session.tenant.id });
  render(
    <ServicesProvider services={services}>
      <ToastProvider>
        <AuthProvider>
          <EsteiraView />
        </AuthProvider>
      </ToastProvider>
    </ServicesProvider>,
  );
  return { api };
}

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
    const { api } = open();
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
