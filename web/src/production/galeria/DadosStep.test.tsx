import { act, render, screen } from "@testing-library/react";
import { ServicesProvider } from "../../shell/services";
import { createInProcessApi } from "../../testing/fakeApi";
import { createFakeDesktop } from "../../testing/fakeHost";
import { windowServices } from "../../testing/renderScreen";
import { ToastProvider } from "../../ui";
import { UploadsContext, type UploadsValue } from "../../uploads";
import { EsteiraFlowContext, type EsteiraFlow } from "../flow";
import { EsteiraNavContext, type EsteiraNav } from "../nav";
import { defaultEsteiraState } from "../state";
import { DadosStep } from "./DadosStep";

const GALERIAS = "/api/galerias-admin/galerias";

describe("creating the gallery of the gallery flow", () => {
  it("refuses an answer without the new gallery's id and queues nothing", async () => {
    const api = createInProcessApi();
    const desktop = createFakeDesktop({ config: { apiTierBases: (["tier1", "tier2", "tier3", "tier4"] as const).map((t) => api.bases[t]) } });
    const services = windowServices(desktop, "main", { httpFetch: api.fetch });
    const session = api.signIn("demo");
    services.api.setApiAuth({ token: session.access_token, tenantId: session.tenant.id });
    api.fault({ action: "status", status: 200, body: { galeria: { nome: "Formatura" } }, method: "POST", match: GALERIAS });
    const state = {
      ...defaultEsteiraState(), mode: "galeria" as const, step: "dados" as const,
      galeriaDraft: { ...defaultEsteiraState().galeriaDraft, nome: "Formatura", turmaId: 5 },
      fotos: [{ selecaoFotoId: 1, nomeArquivo: "IMG_1.jpg", urlThumbnail: null, urlOriginal: null, fonte: { tipo: "jpeg-local" as const, localPath: "/f/IMG_1.jpg" }, adj: null, decisao: "editar" as const }],
    };
    const flow = { state, update: vi.fn(), pipeline: { renderAlta: vi.fn(async () => new Blob(["jpeg"])) } } as unknown as EsteiraFlow;
    const uploads = { items: [], addFiles: vi.fn(), activeCount: () => 0 } as unknown as UploadsValue;
    let nav: EsteiraNav | null = null;
    render(
      <ServicesProvider services={services}>
        <ToastProvider>
          <UploadsContext.Provider value={uploads}>
            <EsteiraNavContext.Provider value={(n) => (nav = n)}>
              <EsteiraFlowContext.Provider value={flow}>
                <DadosStep />
              </EsteiraFlowContext.Provider>
            </EsteiraNavContext.Provider>
          </UploadsContext.Provider>
        </ToastProvider>
      </ServicesProvider>,
    );
    await act(async () => (nav as EsteiraNav | null)!.primary!.onClick());
    expect(await screen.findByText("Resposta inválida ao criar a galeria.")).toBeTruthy();
    expect(api.log().filter((r) => r.method === "POST" && r.path === GALERIAS)).toHaveLength(1);
    expect(flow.update).not.toHaveBeenCalled();
    expect(flow.pipeline.renderAlta).not.toHaveBeenCalled();
    expect(uploads.addFiles).not.toHaveBeenCalled();
  });
});
