import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { AuthProvider } from "../shell/auth";
import { createInProcessApi } from "../testing/fakeApi";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { renderScreen, windowServices } from "../testing/renderScreen";
import { ServicesProvider } from "../shell/services";
import { memoryStorage } from "../testing/storage";
import { ToastProvider } from "../ui";
import EsteiraView from "./EsteiraView";

const KEY = "vamoli_uploader_esteira_v1:anon";

async function show(local: Storage, props: { initialSelecaoId?: number | null } = {}) {
  const desktop = createFakeDesktop();
  desktop.handle("secret_get", () => null);
  const view = renderScreen(
    <ToastProvider>
      <AuthProvider>
        <EsteiraView {...props} />
      </AuthProvider>
    </ToastProvider>,
    { desktop, env: { local } },
  );
  await act(() => settle());
  return view;
}

const steps = () =>
  [...document.querySelectorAll<HTMLButtonElement>(".esteira-step")].map(
    (b) => `${b.textContent}${b.disabled ? "-" : ""}${b.getAttribute("aria-current") ? "*" : ""}`,
  );

describe("EsteiraView", () => {
  it("chooses a mode, saves the flow at once and resumes it after a restart", async () => {
    const local = memoryStorage();
    const first = await show(local);
    expect(screen.getByText("O que você quer editar?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Esteira de Galeria/ }));
    expect(screen.getByRole("heading", { name: "Esteira de Galeria" })).toBeTruthy();
    expect(steps()).toEqual(["1Fotos*", "2Edição-", "3Revisão-", "4Galeria-"]);
    expect(JSON.parse(local.getItem(KEY)!)).toMatchObject({ version: 1, mode: "galeria", step: "fotos" });
    first.unmount();

    await show(local);
    expect(screen.getByRole("heading", { name: "Esteira de Galeria" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Nova esteira" }));
    expect(screen.getByText("O que você quer editar?")).toBeTruthy();
    expect(JSON.parse(local.getItem(KEY)!).mode).toBeNull();
  });

  it("opens a selection handed over by the selections screen in the studio flow", async () => {
    const api = createInProcessApi();
    const bases = (["tier1", "tier2", "tier3", "tier4"] as const).map((t) => api.bases[t]);
    const desktop = createFakeDesktop({ config: { apiTierBases: bases } });
    desktop.handle("secret_get", () => null);
    const session = api.signIn("demo");
    const bruno = api.world.all("selecoes").find((s) => s.status === "Concluida" && s.assinatura_digital)!;
    const local = memoryStorage();
    local.setItem(KEY, JSON.stringify({ version: 1, mode: "galeria", step: "config" }));
    const services = windowServices(desktop, "main", { local, httpFetch: api.fetch });
    services.api.setApiAuth({ token: session.access_token, tenantId: session.tenant.id });
    render(
      <ServicesProvider services={services}>
        <ToastProvider>
          <AuthProvider>
            <EsteiraView initialSelecaoId={Number(bruno.id)} />
          </AuthProvider>
        </ToastProvider>
      </ServicesProvider>,
    );
    await screen.findByRole("heading", { name: "Onde estão os originais?" }, { timeout: 5000 });
    const saved = JSON.parse(local.getItem(KEY)!);
    expect(saved).toMatchObject({ mode: "estudio", step: "fontes", selecaoId: Number(bruno.id) });
    // The photos the client marked, each with its original in the platform's storage or none.
    expect(saved.fotos).toHaveLength(8);
    expect(saved.fotos.every((f: { decisao: string }) => f.decisao === "editar")).toBe(true);
    expect(steps().slice(0, 2)).toEqual(["1Seleção", "2Originais*"]);
  });

  it("picks a photo's original with the photo picker and refuses a file that is no photo at once", async () => {
    const local = memoryStorage();
    const foto = { selecaoFotoId: 3, nomeArquivo: "IMG_3.jpg", urlThumbnail: null, urlOriginal: null, fonte: { tipo: "nao-encontrada" }, adj: null, decisao: "editar" };
    local.setItem(KEY, JSON.stringify({ version: 1, mode: "estudio", step: "fontes", selecaoId: 5, fotos: [foto] }));
    const view = await show(local);
    const asked: unknown[] = [];
    const answers = ["/docs/contrato.pdf", "/ensaio/IMG_3.jpg"];
    view.desktop.handle("plugin:dialog|open", (args) => (asked.push(args), [answers.shift()]));
    view.desktop.handle("find_images_by_stems", () => []);
    const saved = () => JSON.parse(local.getItem(KEY)!).fotos[0].fonte;

    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Escolher arquivo…" })));
    expect(await screen.findByText('"contrato.pdf" não é uma foto. Escolha uma imagem ou um arquivo RAW.')).toBeTruthy();
    expect(saved()).toEqual({ tipo: "nao-encontrada" });
    expect(asked[0]).toMatchObject({ options: { title: "Adicionar fotos", filters: [{ name: "Imagens", extensions: expect.arrayContaining(["jpg", "png", "cr3"]) }, { name: "RAW" }] } });

    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Escolher arquivo…" })));
    await waitFor(() => expect(saved()).toEqual({ tipo: "jpeg-local", localPath: "/ensaio/IMG_3.jpg" }));
  });

  it("leaves the layout library with Sair and shows no step bar there", async () => {
    const local = memoryStorage();
    await show(local);
    fireEvent.click(screen.getByRole("button", { name: /Layouts de Convite/ }));
    expect(steps()).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Sair" }));
    expect(screen.getByText("O que você quer editar?")).toBeTruthy();
  });
});
