import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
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

const esteiraKey = (tenant: string | number) => `vamoli_uploader_esteira_v1:${tenant}`;

function open() {
  const api = createInProcessApi();
  const bases = (["tier1", "tier2", "tier3", "tier4"] as const).map((t) => api.bases[t]);
  const desktop = createFakeDesktop({ config: { apiTierBases: bases } });
  desktop.handle("secret_get", () => null);
  const session = api.signIn("demo");
  const local = memoryStorage();
  local.setItem(esteiraKey("anon"), JSON.stringify({ version: 1, mode: "convite", step: "turma" }));
  const services = windowServices(desktop, "main", { local, httpFetch: api.fetch });
  services.api.setApiAuth({ token: session.access_token, tenantId: session.tenant.id });
  const view = render(
    <ServicesProvider services={services}>
      <ToastProvider>
        <AuthProvider>
          <EsteiraView />
        </AuthProvider>
      </ToastProvider>
    </ServicesProvider>,
  );
  const saved = () => JSON.parse(local.getItem(esteiraKey("anon"))!);
  return { api, view, saved };
}

// The steps publish their primary button to the header once they are mounted.
const primary = () =>
  waitFor(() => {
    const button = document.querySelector<HTMLButtonElement>(".esteira-head-actions .btn--primary");
    if (!button) throw new Error("no primary button yet");
    return button;
  });

describe("invitation flow: class, graduates and layout", () => {
  // jsdom has no 2D canvas: the previews show their failure instead of a drawing.
  beforeEach(() => void vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null));
  afterEach(() => vi.restoreAllMocks());

  it("loads a class's rows, lets one graduate out and opens the class's saved layout", async () => {
    const { saved } = open();
    const card = await screen.findByRole("button", { name: /Medicina 2026/ }, { timeout: 5000 });
    expect(within(card).getByText("com layout")).toBeTruthy();
    fireEvent.click(card);

    await screen.findByRole("heading", { name: "Formandos do lote" }, { timeout: 5000 });
    // The flow is written to storage by an effect after the screen shows.
    await waitFor(() => expect(saved().convite).toMatchObject({ turmaNome: "Medicina 2026", turmaCodigo: "MED26" }));
    expect(saved().convite.itens).toHaveLength(12);
    expect(screen.getByText("12 de 12 selecionado(s)")).toBeTruthy();
    // The printed name differs from the registered one: both are shown.
    expect(screen.getByText("Aninha Souza")).toBeTruthy();
    fireEvent.click(screen.getAllByTitle("Tirar do lote")[0]!);
    expect(screen.getByText("11 de 12 selecionado(s)")).toBeTruthy();
    expect((await primary()).textContent).toBe("Continuar com 11 convite(s)");

    fireEvent.click(await primary());
    const select = await screen.findByRole("combobox", { name: "Layout" }, { timeout: 5000 });
    const options = [...(select as HTMLSelectElement).options].map((o) => o.textContent);
    expect(options).toContain("Convite Medicina 2026");
    expect(options.some((o) => o?.endsWith(" · modelo"))).toBe(true);
    expect((select as HTMLSelectElement).selectedOptions[0]!.textContent).toBe("Convite Medicina 2026");
    expect((await primary()).textContent).toBe("Continuar para as provas");
  });

  it("saves a layout on this computer without the server and sends it when the step opens again online", async () => {
    const { api, view, saved } = open();
    fireEvent.click(await screen.findByRole("button", { name: /Medicina 2026/ }, { timeout: 5000 }));
    await screen.findByRole("heading", { name: "Formandos do lote" }, { timeout: 5000 });
    fireEvent.click(await primary());
    await screen.findByRole("combobox", { name: "Layout" }, { timeout: 5000 });

    api.control("POST", "/convites", { offline: true });
    fireEvent.click(screen.getByRole("button", { name: "Novo" }));
    expect(screen.getByText("alterações não salvas")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Salvar" }));
    await screen.findByText(/^Layout salvo neste computador\. .+ — ele sobe sozinho na próxima tentativa\.$/, { normalizer: (t) => t }, { timeout: 10000 });
    const select = screen.getByRole("combobox", { name: "Layout" }) as HTMLSelectElement;
    expect(select.selectedOptions[0]!.textContent).toBe("Convite Medicina 2026 · só neste PC");
    const id = saved().convite.layoutId as string;
    const before = (api.world as unknown as { conviteState: { templates: unknown[] } }).conviteState.templates.length;

    // Back online, the step sends the pending layout as it opens.
    api.control("POST", "/convites", { offline: false });
    fireEvent.click(screen.getByRole("button", { name: "Voltar" }));
    await screen.findByRole("heading", { name: "Formandos do lote" });
    fireEvent.click(await primary());
    await waitFor(
      () => expect((api.world as unknown as { conviteState: { templates: unknown[] } }).conviteState.templates.length).toBe(before + 1),
      { timeout: 10000 },
    );
    const reopened = (await screen.findByRole("combobox", { name: "Layout" }, { timeout: 5000 })) as HTMLSelectElement;
    await waitFor(() => expect(reopened.value).toBe(id));
    expect(reopened.selectedOptions[0]!.textContent).toBe("Convite Medicina 2026");
    await act(async () => view.unmount());
  });
});
