import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ServicesProvider } from "../shell/services";
import { createInProcessApi, type InProcessApi } from "../testing/fakeApi";
import { createFakeDesktop } from "../testing/fakeHost";
import { windowServices } from "../testing/renderScreen";
import { ToastProvider } from "../ui";
import { UploadsContext, type UploadItemInput, type UploadsValue, type UploadTarget } from "../uploads";
import { createGalleryApi, type GalleryApi } from "./api";
import { EditarVinculosModal } from "./EditarVinculosModal";
import { FacialRecognitionCard, SEPARACAO_POLL_MS, SeparacaoCard } from "./facial";
import { NovaGaleriaModal } from "./GaleriaForm";
import { GalleryView } from "./GalleryView";
import { PhotoPreviewWindow } from "./PhotoPreviewWindow";

// The drop zone stands in for the real one: a button that reports two clashing files of five.
vi.mock("../uploads/UploadDropzone", () => ({
  UploadDropzone: ({ existingNames, onDuplicates }: { existingNames: ReadonlySet<string>;
    onDuplicates: (files: UploadItemInput[], offered: number) => void }) => (
    <button type="button" data-names={existingNames.size} onClick={() => onDuplicates([
      { path: "/fotos/DSC_0001.JPG", name: "DSC_0001.JPG" }, new File(["x"], "dsc_0002.jpg", { type: "image/jpeg" }),
    ], 5)}>
      soltar
    </button>
  ),
}));

type Added = { target: UploadTarget; files: readonly UploadItemInput[] };

function fakeUploads(added: Added[]): UploadsValue {
  return {
    addFiles: async (target: UploadTarget, files: readonly UploadItemInput[]) => void added.push({ target, files }),
    activeCount: () => 0,
    lastUploaded: null,
  } as unknown as UploadsValue;
}

/** A window over the in-process fake API, signed in as the demo user. */
async function open(ui: ReactElement, setup: (api: InProcessApi, gallery: GalleryApi) => unknown = () => {}) {
  const api = createInProcessApi();
  const desktop = createFakeDesktop({ config: { apiTierBases: ["tier1", "tier2", "tier3", "tier4"].map((t) => api.bases[t as "tier1"]) } });
  const services = windowServices(desktop, "main", { httpFetch: api.fetch });
  const session = api.signIn("demo");
  services.api.setApiAuth({ token: session.access_token, tenantId: session.tenant.id });
  await setup(api, createGalleryApi(services.api));
  api.clearLog();
  const added: Added[] = [];
  const result = render(
    <ServicesProvider services={services}>
      <ToastProvider>
        <UploadsContext.Provider value={fakeUploads(added)}>{ui}</UploadsContext.Provider>
      </ToastProvider>
    </ServicesProvider>,
  );
  return { ...result, api, added, services };
}

const paths = (api: InProcessApi) => api.log().map((e) => `${e.method} ${e.path}`);

afterEach(() => vi.useRealTimers());

describe("GalleryView", () => {
  it("shows the previous page after the last photo of the last page is deleted", async () => {
    const { api } = await open(<GalleryView galeriaId={1} />, (a) => {
      for (let i = 0; i < 29; i++) a.add("galeria_fotos", { galeria_id: 1 });
    });
    // 12 seeded + 29 = 41 photos: page 2 holds one, the oldest.
    // Role queries crawl a grid of 40 tiles in jsdom: plain selectors keep the test quick.
    fireEvent.click(await screen.findByText("2", { selector: ".pagination__btn" }));
    await screen.findByText("Página 2 de 2 · 41 fotos");
    const tiles = document.querySelectorAll(".gal-tile");
    expect(tiles).toHaveLength(1);
    fireEvent.click(tiles[0]?.querySelector('[aria-label="Excluir foto"]') as HTMLElement);
    await screen.findByText("Página 1 de 1 · 40 fotos");
    expect(document.querySelectorAll(".gal-tile")).toHaveLength(40);
    expect(paths(api).filter((p) => p.endsWith("/fotos"))).toEqual([
      "GET /api/galerias-admin/galerias/1/fotos", "GET /api/galerias-admin/galerias/1/fotos",
      "GET /api/galerias-admin/galerias/1/fotos", "GET /api/galerias-admin/galerias/1/fotos",
    ]);
  });

  it("asks about clashing names and queues them with the photos they replace", async () => {
    const { added } = await open(<GalleryView galeriaId={1} />);
    const zone = await screen.findByRole("button", { name: "soltar" });
    // The 12 photos' original and stored names differ only in case: one lower-cased name each.
    expect(zone.dataset.names).toBe("12");
    fireEvent.click(zone);
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText("2 de 5 arquivos estão duplicados")).toBeTruthy();
    within(dialog).getByText(/Os outros 3 arquivos \(sem repetição\) já estão sendo enviados\./);
    fireEvent.click(within(dialog).getByRole("button", { name: "Substituir arquivos" }));
    await waitFor(() => expect(added).toHaveLength(1));
    expect(added[0]?.target).toEqual({ kind: "gallery", id: 1, nome: "Colação Medicina 2025" });
    const metas = added[0]?.files.map((f) => (f as { meta?: { replaceFotos?: unknown } }).meta?.replaceFotos);
    expect(metas).toEqual([[{ id: 1, storage_provider: "local" }], [{ id: 2, storage_provider: "local" }]]);
  });

  it("ignoring the clashing names queues nothing", async () => {
    const { added } = await open(<GalleryView galeriaId={1} />);
    fireEvent.click(await screen.findByRole("button", { name: "soltar" }));
    fireEvent.click(await screen.findByRole("button", { name: "Ignorar (não enviar)" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(added).toEqual([]);
  });

  it("deletes every photo only after EXCLUIR is typed", async () => {
    const { api } = await open(<GalleryView galeriaId={2} />);
    fireEvent.click(await screen.findByRole("button", { name: /Excluir todas as fotos/ }));
    const confirm = screen.getByRole("button", { name: "Sim, excluir todas" }) as HTMLButtonElement;
    const input = screen.getByPlaceholderText("EXCLUIR");
    fireEvent.change(input, { target: { value: "EXCLUI" } });
    expect(confirm.disabled).toBe(true);
    fireEvent.change(input, { target: { value: "EXCLUIR" } });
    fireEvent.click(confirm);
    await screen.findByText("8 foto(s) excluída(s)");
    expect(paths(api)).toContain("DELETE /api/galerias-admin/galerias/2/fotos");
  });
});

describe("FacialRecognitionCard", () => {
  it("sends the photos to the queue in one request when the server has one", async () => {
    const { api } = await open(<FacialRecognitionCard galeriaId={1} />);
    fireEvent.click(await screen.findByRole("button", { name: "Verificar fotos sem reconhecimento" }));
    await screen.findByText(/foto\(s\) na fila de leitura facial/);
    expect(paths(api).filter((p) => p.includes("index-faces"))).toEqual([]);
    expect(paths(api).filter((p) => p.includes("enqueue"))).toHaveLength(1);
  });

  it("stops a one-by-one check after the current photo when Parar is pressed", async () => {
    const { api } = await open(<FacialRecognitionCard galeriaId={6} />, (a) => {
      for (let i = 0; i < 100; i++) a.add("galeria_fotos", { galeria_id: 6 });
      a.control("POST", "/facial/6", { queueSupported: false });
    });
    fireEvent.click(await screen.findByRole("button", { name: "Verificar fotos sem reconhecimento" }));
    await screen.findByText("Lendo foto 2 de 100");
    fireEvent.click(screen.getByRole("button", { name: "Parar" }));
    const done = await screen.findByText(/de 100 foto\(s\) verificada\(s\) \(interrompida\)/);
    const checked = Number(/^(\d+)/.exec(done.textContent ?? "")?.[1]);
    expect(checked).toBeGreaterThan(0);
    expect(checked).toBeLessThan(100);
    expect(paths(api).filter((p) => p.endsWith("/index-faces"))).toHaveLength(checked);
  });
});

describe("SeparacaoCard", () => {
  it("polls every 4 s while the separation runs and stops by itself when it is done", async () => {
    vi.useFakeTimers();
    const { api } = await open(<SeparacaoCard galeriaId={1} />);
    const statusReads = () => api.log().filter((e) => e.path.endsWith("/separacao/status")).length;
    await vi.waitFor(() => screen.getByRole("button", { name: "Expandir" }));
    fireEvent.click(screen.getByRole("button", { name: "Expandir" }));
    fireEvent.click(screen.getByRole("button", { name: "Iniciar separação" }));
    await vi.waitFor(() => screen.getByText(/Separação iniciada/));
    // The fake moves one step per status read: queued, processing, done.
    for (let i = 0; i < 4; i++) await act(() => vi.advanceTimersByTimeAsync(SEPARACAO_POLL_MS));
    await vi.waitFor(() => screen.getByText("Concluída"));
    const settled = statusReads();
    expect(settled).toBeGreaterThanOrEqual(3);
    await act(() => vi.advanceTimersByTimeAsync(SEPARACAO_POLL_MS * 5));
    expect(statusReads()).toBe(settled);
  });
});

describe("gallery forms and links", () => {
  it("creates nothing without a class, and empties the ticked plans when the class changes", async () => {
    const { api } = await open(<NovaGaleriaModal onClose={() => {}} onCreated={() => {}} />);
    fireEvent.change(await screen.findByPlaceholderText("Ex.: Sessão de Graduella — Turma 2025"), { target: { value: "Nova" } });
    fireEvent.click(screen.getByRole("button", { name: "Criar galeria" }));
    await screen.findByText("Selecione uma turma");
    expect(paths(api).filter((p) => p.startsWith("POST"))).toEqual([]);

    const pick = async (label: string) => {
      fireEvent.focus(screen.getByLabelText("Turma"));
      fireEvent.click(await screen.findByRole("option", { name: label }));
    };
    await pick("Medicina 2025 · Medicina · 2025");
    fireEvent.click(screen.getByRole("switch", { name: /Restringir por plano/ }));
    fireEvent.click(await screen.findByRole("checkbox", { name: "Plano Ouro" }));
    await pick("Direito 2025 · Direito · 2025");
    await screen.findByRole("checkbox", { name: "Plano Ouro" });
    await waitFor(() => expect((screen.getByRole("checkbox", { name: "Plano Ouro" }) as HTMLInputElement).checked).toBe(false));
    fireEvent.click(screen.getByRole("button", { name: "Criar galeria" }));
    await screen.findByText("Galeria criada");
    const post = api.log().find((e) => e.method === "POST" && e.path === "/api/galerias-admin/galerias");
    expect(post?.body).toMatchObject({ nome: "Nova", codigo_turma_id: 2, restricao_plano_ativa: true, planos: [], categoria: "fotos" });
  });

  it("saves exactly the photos marked to add and to remove", async () => {
    const { api } = await open(<EditarVinculosModal galeriaId={1} usuarioId={101} nome="Ana" onClose={() => {}} onSaved={() => {}} />,
      (_, gallery) => gallery.manualAssign(1, [1, 2, 3], [101]));
    await waitFor(() => expect(document.querySelectorAll(".gal-vinculos .gal-tile__img")).toHaveLength(3));
    const linked = [...document.querySelectorAll<HTMLButtonElement>(".gal-vinculos .gal-tile__img")];
    fireEvent.click(linked[0] as HTMLButtonElement);
    fireEvent.click(linked[1] as HTMLButtonElement);
    fireEvent.click(screen.getByRole("tab", { name: "Adicionar fotos" }));
    await waitFor(() => expect(document.querySelectorAll(".gal-vinculos .gal-tile__img")).toHaveLength(9));
    const available = [...document.querySelectorAll<HTMLButtonElement>(".gal-vinculos .gal-tile__img")];
    for (const t of available.slice(0, 3)) fireEvent.click(t);
    expect(document.querySelector(".gal-vinculos__pending")?.textContent).toBe("+3 −2");
    fireEvent.click(screen.getByRole("button", { name: "Salvar alterações" }));
    await screen.findByText("Vínculos atualizados (+3 / -2). Total: 4.");
    const saved = api.log().filter((e) => e.path.endsWith("/vinculos") && e.method === "POST").map((e) => e.body);
    expect(saved).toEqual([{ add: [4, 5, 6], remove: [1, 2] }]);
  });
});

describe("PhotoPreviewWindow", () => {
  const photo = { url: "http://127.0.0.11:18080/uploads/galerias/1/1.png", nome: "DSC_0001.jpg", fotoId: 1, galeriaId: 1, provider: "local" };

  it("shows the photo directly when the measured download fails, and a lone click on Excluir expires", async () => {
    const { api, services } = await open(<PhotoPreviewWindow initial={photo} />);
    const img = await screen.findByAltText("DSC_0001.jpg");
    expect(img.getAttribute("src")).toBe(photo.url);
    expect(document.querySelector(".gal-preview__caption")?.textContent).toBe("Não foi possível medir o download — exibindo direto.");
    fireEvent.load(img);
    vi.useFakeTimers();
    fireEvent.click(screen.getByRole("button", { name: /Excluir/ }));
    screen.getByRole("button", { name: /Confirmar exclusão/ });
    act(() => void vi.advanceTimersByTime(6_000));
    screen.getByRole("button", { name: /^Excluir$/ });
    expect(paths(api).filter((p) => p.startsWith("DELETE"))).toEqual([]);
    vi.useRealTimers();

    // A second photo from the gallery replaces the first in the same window, zoomed out again.
    fireEvent.click(screen.getByRole("button", { name: "Aumentar" }));
    expect(screen.getByTitle("Encaixar (0)").textContent).toBe("140%");
    await act(() => services.events.emitPreviewSet({ ...photo, url: `${photo.url}?2`, nome: "outra.jpg", fotoId: 2 }));
    await screen.findByAltText("outra.jpg");
    expect(screen.getByTitle("Encaixar (0)").textContent).toBe("100%");
  });

  it("deletes on a second click within the time and tells the gallery", async () => {
    const { api, services } = await open(<PhotoPreviewWindow initial={photo} />);
    const heard: unknown[] = [];
    await services.events.onFotoRemovida((p) => heard.push(p));
    fireEvent.load(await screen.findByAltText("DSC_0001.jpg"));
    fireEvent.click(screen.getByRole("button", { name: /Excluir/ }));
    fireEvent.click(screen.getByRole("button", { name: /Confirmar exclusão/ }));
    await waitFor(() => expect(paths(api)).toContain("DELETE /api/galerias-admin/fotos/1"));
    await waitFor(() => expect(heard).toEqual([{ galeriaId: 1, fotoId: 1 }]));
  });
});
