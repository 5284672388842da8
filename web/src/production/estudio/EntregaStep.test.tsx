import { act, render, screen, waitFor } from "@testing-library/react";
import { ServicesProvider } from "../../shell/services";
import { createFakeDesktop, settle } from "../../testing/fakeHost";
import { windowServices } from "../../testing/renderScreen";
import { ToastProvider } from "../../ui";
import { UploadsContext, type UploadItem, type UploadsValue } from "../../uploads";
import { EsteiraFlowContext, type EsteiraFlow } from "../flow";
import { EsteiraNavContext, type EsteiraNav } from "../nav";
import { defaultEsteiraState, type EsteiraFoto, type EsteiraState } from "../state";
import { jpgNameOf } from "../sendPhotos";
import { EntregaStep, isJpeg } from "./EntregaStep";

const foto = (id: number, decisao: EsteiraFoto["decisao"] = "editar"): EsteiraFoto => ({
  selecaoFotoId: id, nomeArquivo: `IMG_${id}.CR3`, urlThumbnail: null, urlOriginal: null, fonte: { tipo: "raw-local", localPath: `/o/IMG_${id}.CR3` }, adj: null, decisao,
});

// A queue whose rows finish as soon as they are added (or fail, for the ids listed). Like the real
// provider, its list leaves out finished and held rows; only targetRows shows them.
function fakeQueue(failing: Set<number>, done: number[] = [], held: number[] = []) {
  const rows: Array<UploadItem & { held: boolean }> = [];
  function row(id: number, status: UploadItem["status"], isHeld = false) {
    return { id: `r${id}-${rows.length}`, clientUploadId: "c", name: "x", meta: { selecaoFotoId: id }, target: { kind: "entrega" as const, id: 77, nome: "Entrega #77" },
      status, originalSize: 1, hasBlob: true, held: isHeld };
  }
  for (const id of done) rows.push(row(id, "done"));
  for (const id of held) rows.push(row(id, "pending", true));
  const added: number[] = [];
  const value = {
    get items() { return rows.filter((r) => r.status !== "done" && !r.held); },
    targetRows: vi.fn(async () => rows.map(({ id, status, held: h, meta }) => ({ id, status, held: h, meta }))),
    resumeHeld: vi.fn(async () => {
      for (const r of rows) if (r.held) Object.assign(r, { held: false, status: "done" });
    }),
    addFiles: vi.fn(async (_t, files: Array<{ meta?: { selecaoFotoId?: number } }>) => {
      for (const f of files) {
        const id = f.meta!.selecaoFotoId!;
        added.push(id);
        rows.push(row(id, failing.has(id) ? "error" : "done"));
      }
    }),
    retryItem: vi.fn(async (rowId: string) => {
      const r = rows.find((i) => i.id === rowId)!;
      r.status = failing.has(Number(r.meta!.selecaoFotoId)) ? "error" : "done";
    }),
    removeItem: vi.fn(async (rowId: string) => void rows.splice(rows.findIndex((i) => i.id === rowId), 1)),
    activeCount: () => 0,
  } as unknown as UploadsValue;
  return { value, added };
}

async function run(state: EsteiraState, queue: UploadsValue, studio: Partial<EsteiraFlow["studio"]>) {
  let nav: EsteiraNav | null = null;
  const flow = {
    state, update: vi.fn(), tenant: "7", restart: vi.fn(), syno: {} as never, matchDeps: () => ({}) as never,
    sourceDeps: { readImageDataUrl: async () => "data:image/jpeg;base64,/9j/", synoFetchOriginal: async () => "", downloadImage: async () => "", fetchBlob: async () => new Blob() },
    pipeline: { renderAlta: vi.fn(async () => new Blob(["jpeg"])), get: () => undefined } as never,
    studio: studio as EsteiraFlow["studio"],
  } as EsteiraFlow;
  const services = windowServices(createFakeDesktop(), "main");
  render(
    <ServicesProvider services={services}>
      <ToastProvider>
        <UploadsContext.Provider value={queue}>
          <EsteiraNavContext.Provider value={(n) => (nav = n)}>
            <EsteiraFlowContext.Provider value={flow}>
              <EntregaStep />
            </EsteiraFlowContext.Provider>
          </EsteiraNavContext.Provider>
        </UploadsContext.Provider>
      </ToastProvider>
    </ServicesProvider>,
  );
  await act(async () => {
    (nav as EsteiraNav | null)!.primary!.onClick();
    await settle();
  });
  return { flow, nav: () => nav as EsteiraNav | null };
}

describe("sending a studio flow to its delivery", () => {
  it("sends only what this flow has not sent yet, then publishes and notifies", async () => {
    // Photo 1 went up before; photo 5's row was left by the last run of the program, held; photo
    // 6 went up before a restart that made the queue forget its row, and the flow recorded it. The
    // delivery also holds a manual upload named like photo 2: photo 2 goes all the same.
    const queue = fakeQueue(new Set(), [1], [5]);
    const studio = { updateEntrega: vi.fn(async () => {}), notifyEntrega: vi.fn(async () => {}),
      listEntregaFotos: vi.fn(async () => [{ Id: 1, NomeArquivo: "IMG_2.jpg", UrlArquivo: "", UrlThumbnail: "", TamanhoBytes: 1, QtdDownloads: 0 }]) };
    const state = { ...defaultEsteiraState(), mode: "estudio" as const, selecaoId: 5, entregaId: 77,
      fotos: [foto(1), foto(2), foto(3, "excluir"), foto(4, "original"), foto(5), foto(6)], envio: { alvo: "entrega:77", lote: "L", enviadas: [6] } };
    const { flow } = await run(state, queue.value, studio);
    expect(await screen.findByText("Entrega enviada!")).toBeTruthy();
    expect(screen.getByText(/^5 foto\(s\) em alta na entrega #77/)).toBeTruthy();
    expect(queue.added).toEqual([2, 4]);
    expect(queue.value.resumeHeld).toHaveBeenCalledWith({ kind: "entrega", id: 77, nome: "Entrega #77" });
    expect(studio.updateEntrega).toHaveBeenCalledWith(77, { status: "Disponível" });
    expect(studio.notifyEntrega).toHaveBeenCalledWith(77);
    const calls = (queue.value.addFiles as ReturnType<typeof vi.fn>).mock.calls;
    const file = calls[0]![1][0].file as File;
    expect([file.name, file.type]).toEqual(["IMG_2.jpg", "image/jpeg"]);
    // Each upload carries the flow's key for its photo, and what finished is recorded for the next start.
    expect(calls.map((c) => c[1][0].clientUploadId)).toEqual(["L-2", "L-4"]);
    const saved = (flow.update as ReturnType<typeof vi.fn>).mock.calls.reduce((s, [change]) => change(s), state);
    expect([...saved.envio.enviadas].sort()).toEqual([1, 2, 4, 5, 6]);
  });

  it("stops after three retry passes and says how many photos were left", async () => {
    const queue = fakeQueue(new Set([2]));
    const studio = { updateEntrega: vi.fn(async () => {}), createEntrega: vi.fn(async () => ({ Id: 77 })),
      listEntregas: vi.fn(async () => ({ items: [{ Id: 9, Status: "Cancelada" }], total: 1, totalPages: 1, metrics: { pendentes: 0, disponiveis: 0, entregues: 0, expiradas: 0 } })) };
    const state = { ...defaultEsteiraState(), mode: "estudio" as const, selecaoId: 5, fotos: [foto(1), foto(2)] };
    const { flow, nav } = await run(state, queue.value, studio);
    expect(await screen.findByText(/1 foto\(s\) não puderam ser enviadas mesmo após 3 tentativa\(s\)/, undefined, { timeout: 8000 })).toBeTruthy();
    // Only a cancelled delivery exists: a new one is created.
    expect(studio.createEntrega).toHaveBeenCalledWith({ selecao_id: 5 });
    expect(flow.update).toHaveBeenCalled();
    expect(queue.value.retryItem).toHaveBeenCalledTimes(3);
    expect(studio.updateEntrega).not.toHaveBeenCalled();
    // The header's action follows the message by a render.
    await waitFor(() => expect(nav()?.primary?.label).toBe("Enviar novamente"));
  });
});

it("sends into the selection's open delivery when the saved id was lost", async () => {
  const queue = fakeQueue(new Set());
  const studio = { updateEntrega: vi.fn(async () => {}), notifyEntrega: vi.fn(async () => {}), createEntrega: vi.fn(),
    listEntregas: vi.fn(async () => ({ items: [{ Id: 77, Status: "Pendente" }], total: 1, totalPages: 1, metrics: { pendentes: 0, disponiveis: 0, entregues: 0, expiradas: 0 } })) };
  const state = { ...defaultEsteiraState(), mode: "estudio" as const, selecaoId: 5, fotos: [foto(1)] };
  await run(state, queue.value, studio);
  expect(await screen.findByText("Entrega enviada!")).toBeTruthy();
  expect(studio.createEntrega).not.toHaveBeenCalled();
  expect(studio.listEntregas).toHaveBeenCalledWith({ selecao_id: 5, pageSize: 50 });
  expect(studio.updateEntrega).toHaveBeenCalledWith(77, { status: "Disponível" });
});

describe("delivery file helpers", () => {
  it.each([
    ["IMG_1.CR3", "IMG_1.jpg"],
    ["a.b.png", "a.b.jpg"],
    ["semext", "semext.jpg"],
  ])("%s is sent as %s", (name, sent) => expect(jpgNameOf(name)).toBe(sent));

  it("knows a JPEG by its first bytes", async () => {
    expect(await isJpeg(new Blob([new Uint8Array([0xff, 0xd8, 0xff, 0xe0])]))).toBe(true);
    expect(await isJpeg(new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])]))).toBe(false);
  });
});
