import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { InProcessApi } from "../../testing/fakeApi";
import { ProducaoDetalheModal } from "./ProducaoDetalheModal";
import { renderFilled } from "./testing";

// "a/b" chose three of four photos; one of them is already in the delivery.
function selecao(api: InProcessApi) {
  const coluna = api.add("kanban_colunas", { nome: "Pronto", finaliza_selecao: 1 });
  const s = api.add("selecoes", { formando_nome: "a/b", status: "Concluida", em_producao: 1 });
  api.add("kanban_cards", { selecao_id: s.id, coluna_id: coluna.id });
  api.add("kanban_historico", { selecao_id: s.id, coluna_origem_nome: "Edição", coluna_destino_nome: "Pronto", moved_by: "Demo" });
  ["foto01.jpg", "foto02.jpg", "foto03.jpg", "foto04.jpg"].forEach((nome_arquivo, i) =>
    api.add("selecao_fotos", { selecao_id: s.id, nome_arquivo, selecionada: i < 3 ? 1 : 0 }));
  const entrega = api.add("entregas", { SelecaoId: s.id, Status: "Pendente" });
  api.add("entrega_fotos", { entrega_id: entrega.Id, NomeArquivo: "FOTO01.JPEG" });
  api.add("fotografos", { nome: "Marina" });
  return s.id as number;
}

const props = { display: "overlay" as const, onClose: () => {}, onChanged: () => {} };

describe("the production detail", () => {
  it("falls back to the separate calls when the detail endpoint answers 404", async () => {
    let id = 0;
    const { requests } = renderFilled(<Probe id={() => id} />, (api) => {
      id = selecao(api);
      api.fault({ action: "status", status: 404, match: "/api/admin/estudio/kanban/producao-detalhe/" });
    });
    await screen.findByText("Fotos selecionadas");
    expect(requests("GET", `/estudio/selecoes/${id}`)).toHaveLength(1);
    expect(screen.getByRole("option", { name: "Marina" })).toBeTruthy();
    expect(document.querySelector(".pd-names")?.textContent).toBe("foto01\nfoto02\nfoto03");
    fireEvent.click(screen.getByRole("tab", { name: "Histórico (1)" }));
    expect(screen.getByText("Edição")).toBeTruthy();
  });

  it("prepares the delivery once, asks about missing photos and finishes in order", async () => {
    let id = 0;
    const removed = vi.fn();
    const { api, requests } = renderFilled(<Probe id={() => id} tab="entrega" onRemovido={removed} />, (a) => (id = selecao(a)));
    await screen.findByText(/1 foto\(s\) enviada\(s\) · 1\/3 selecionadas/);
    fireEvent.click(screen.getByRole("tab", { name: "Detalhes" }));
    fireEvent.click(screen.getByRole("tab", { name: "Entrega" }));
    expect(requests("POST", `/kanban/preparar-entrega/${id}`)).toHaveLength(1);

    fireEvent.click(screen.getByText("Finalizar Entrega"));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText(/Ainda faltam 2 foto\(s\) selecionadas pelo formando serem enviadas \(foto02.jpg, foto03.jpg\)/)).toBeTruthy();
    await act(async () => void fireEvent.click(within(dialog).getByText("Finalizar mesmo assim")));
    await waitFor(() => expect(removed).toHaveBeenCalledTimes(1));
    const order = api.log().filter((r) => r.method !== "GET" && r.tier.startsWith("tier")).map((r) => r.path.split("/").slice(-2).join("/"));
    expect(order.slice(-3)).toEqual([expect.stringMatching(/\/notificar$/), expect.stringMatching(/^entregas\//), `dar-baixa/${id}`]);
    expect(requests("PUT", `/entregas/${api.world.all("entregas")[0]!.Id}`)[0]?.body).toEqual({ status: "Entregue" });
  });

  it("takes an answer without the delivery's id as a failure and prepares again on the next showing", async () => {
    let id = 0;
    const { requests } = renderFilled(<Probe id={() => id} tab="entrega" />, (api) => {
      id = selecao(api);
      api.fault({ action: "status", status: 200, body: {}, method: "POST", match: "/api/admin/estudio/kanban/preparar-entrega/" });
    });
    await screen.findByText("Erro ao preparar a entrega");
    expect(screen.queryByText(/Entrega #/)).toBeNull();
    expect(requests("GET", "/NaN/fotos")).toHaveLength(0);
    fireEvent.click(screen.getByRole("tab", { name: "Detalhes" }));
    fireEvent.click(screen.getByRole("tab", { name: "Entrega" }));
    await screen.findByText(/1 foto\(s\) enviada\(s\)/);
    expect(requests("POST", `/kanban/preparar-entrega/${id}`)).toHaveLength(2);
  });

  it.each([
    ["still loading", { action: "delay", ms: 3000 }, "Finalizar com pendências"],
    ["failed", { action: "status", status: 500 }, "Finalizar sem conferência"],
  ] as const)("never finishes unasked while the check of the chosen photos is %s", async (_, fault, asked) => {
    let id = 0;
    const removed = vi.fn();
    const { requests } = renderFilled(<Probe id={() => id} tab="entrega" onRemovido={removed} />, (a) => {
      id = selecao(a);
      a.fault({ ...fault, match: `/api/admin/estudio/selecoes/${id}/fotos` });
    });
    const button = await screen.findByRole("button", { name: "Finalizar Entrega" });
    await screen.findByText(/1 foto\(s\) enviada\(s\)/);
    // Clicked at once, then again once the check has answered: only the second click may act, and
    // it asks.
    await act(async () => void fireEvent.click(button));
    await waitFor(() => expect(button.hasAttribute("disabled")).toBe(false), { timeout: 8000 });
    await act(async () => void fireEvent.click(button));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText(asked)).toBeTruthy();
    expect(requests("POST", `/dar-baixa/${id}`)).toHaveLength(0);
    expect(removed).not.toHaveBeenCalled();
  });

  it("downloads the chosen photos as one archive under the graduate's name", async () => {
    let id = 0;
    const { desktop } = renderFilled(<Probe id={() => id} />, (a) => (id = selecao(a)));
    const zips: Record<string, unknown>[] = [];
    desktop.handle("plugin:dialog|save", () => "/tmp/escolhidas");
    desktop.handle("download_photos_zip", (args) => (zips.push(args), 3));
    fireEvent.click(await screen.findByText("Baixar Fotos (Alta)"));
    await screen.findByText("ZIP salvo com sucesso");
    const { files, destPath } = zips[0] as { files: { url: string; name: string }[]; destPath: string };
    expect(destPath).toBe("/tmp/escolhidas.zip");
    expect(files.map((f) => f.name)).toEqual(["foto01.jpg", "foto02.jpg", "foto03.jpg"]);
    expect(files.every((f) => /^https?:\/\//.test(f.url))).toBe(true);
    expect(screen.getByText("Baixar Fotos (Alta)")).toBeTruthy();
  });
});

function Probe({ id, tab, onRemovido = () => {} }: { id: () => number; tab?: "entrega"; onRemovido?: () => void }) {
  return <ProducaoDetalheModal selecaoId={id()} initialTab={tab ?? "detalhes"} onRemovido={onRemovido} {...props} />;
}
