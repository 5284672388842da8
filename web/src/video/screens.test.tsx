import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CategoriesTab } from "./CategoriesTab";
import { CategoryEditor } from "./CategoryEditor";
import { videoRig } from "./testRig";
import { VideoDetailWindow } from "./VideoDetailWindow";
import { VideosTab } from "./VideosTab";

afterEach(() => vi.useRealTimers());

describe("the videos tab", () => {
  it("polls the streaming service and writes a ready video back, keeping its own cover", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const rig = videoRig();
    // The demo's "Ensaio no campus" is processing; give it a cover of its own.
    const ensaio = rig.api.world.where("videos", (v) => v.titulo === "Ensaio no campus")[0]!;
    ensaio.thumbnail_landscape_url = "/uploads/videos/ensaio-capa.png";
    rig.api.streaming({ readyAfterPolls: 2 });
    rig.mount(<VideosTab categoriaInicial={null} />);
    await screen.findByText("Ensaio no campus");
    // The first pass runs at once: 1 of 2 polls, still processing, its progress on the card.
    await screen.findByText("Processando 50%");
    expect(rig.requests("/api/graduella-tv/admin/videos/")).toEqual([]);

    await act(() => vi.advanceTimersByTimeAsync(6000));
    await waitFor(() => expect(rig.requests("/api/graduella-tv/admin/videos/").filter((r) => r.startsWith("PUT"))).toHaveLength(1));
    const updated = rig.api.world.get("videos", ensaio.id as number)!;
    expect(updated).toMatchObject({
      status: "ativo",
      qualidade: "360p",
      duracao_segundos: 3,
      video_hls_url: "/uploads/objects/graduellatv/demo/master.m3u8",
      thumbnail_landscape_url: "/uploads/videos/ensaio-capa.png",
    });
    // The update made the list reload; nothing is left to poll, so the passes stop.
    await waitFor(() => expect(rig.requests("/api/graduella-tv/admin/videos", "tier1").filter((r) => r === "GET /api/graduella-tv/admin/videos")).toHaveLength(2));
    const polls = rig.requests("/api/videos/").length;
    await act(() => vi.advanceTimersByTimeAsync(12000));
    expect(rig.requests("/api/videos/").length).toBe(polls);
  });

  it("marks a video whose streaming side failed, and sends class 0 for \"Sem turma\"", async () => {
    const rig = videoRig();
    rig.api.world.streaming.videos.get("vid_demo_ensaio")!.status = "FAILED";
    rig.mount(<VideosTab categoriaInicial={null} />);
    await waitFor(() => expect(rig.api.world.where("videos", (v) => v.titulo === "Ensaio no campus")[0]!.status).toBe("falha"));
    fireEvent.change(screen.getByLabelText("Turma"), { target: { value: "0" } });
    await waitFor(() => expect(rig.api.log().some((r) => r.path.endsWith("/videos") && r.query.some(([k, v]) => k === "codigo_turma_id" && v === "0"))).toBe(true));
  });
});

describe("the categories tab", () => {
  it("moves the second category up with two updates, and not while searching", async () => {
    const rig = videoRig();
    rig.mount(<CategoriesTab onVerVideos={() => {}} />);
    await screen.findByText("Cerimônia");
    expect(screen.getByText("3 categorias · 2 vínculos · 1 oculta")).toBeTruthy();
    const cards = screen.getAllByRole("article");
    expect((within(cards[0]!).getByLabelText("Subir") as HTMLButtonElement).disabled).toBe(true);
    rig.api.clearLog();
    fireEvent.click(within(cards[1]!).getByLabelText("Subir"));
    await waitFor(() => expect(rig.requests("/api/graduella-tv/admin/categorias/").filter((r) => r.startsWith("PUT"))).toHaveLength(2));
    const byName = (nome: string) => rig.api.world.where("video_categorias", (c) => c.nome === nome)[0]!.ordem;
    expect([byName("Cerimônia"), byName("Bastidores"), byName("Festa")]).toEqual([0, 1, 2]);
    expect(screen.getAllByRole("article").map((a) => a.querySelector("strong")!.textContent)).toEqual(["Cerimônia", "Bastidores", "Festa"]);

    fireEvent.change(screen.getByLabelText("Buscar categoria…"), { target: { value: "a" } });
    for (const b of screen.getAllByLabelText("Descer")) expect((b as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("the video detail window", () => {
  const colacao = (rig: ReturnType<typeof videoRig>) => rig.api.world.where("videos", (v) => v.titulo === "Colação Medicina 2025")[0]!;
  const noHls = async () => ({ isSupported: () => false, Events: { MANIFEST_PARSED: "m", ERROR: "e" }, ErrorTypes: { NETWORK_ERROR: "n" } }) as never;

  it("saves with Ctrl+S only when dirty, even with an empty title, and asks before closing with changes", async () => {
    const rig = videoRig();
    const onClose = vi.fn();
    const onChanged = vi.fn();
    const id = colacao(rig).id as number;
    rig.mount(<VideoDetailWindow id={id} display="window" onClose={onClose} onChanged={onChanged} loadHls={noHls} />);
    const title = (await screen.findByDisplayValue("Colação Medicina 2025")) as HTMLInputElement;
    expect(screen.getByText("Tudo salvo")).toBeTruthy();
    rig.api.clearLog();

    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    await act(() => Promise.resolve());
    expect(rig.requests("/api/graduella-tv/admin/videos/")).toEqual([]);

    fireEvent.change(title, { target: { value: "" } });
    expect((screen.getByRole("button", { name: "Salvar" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    expect(rig.api.log().at(-1)!.body).toMatchObject({ titulo: "", subtitulo: "Cerimônia completa", is_destaque: true });

    fireEvent.change(title, { target: { value: "Nova" } });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    screen.getByText("Há alterações não salvas nesta ficha.");
    fireEvent.click(screen.getByRole("button", { name: "Salvar e fechar" }));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(rig.api.world.get("videos", id)!.titulo).toBe("Nova");
  });

  it("re-ordered category chips are not a change", async () => {
    const rig = videoRig();
    const video = colacao(rig);
    const ids = rig.api.world.all("video_categorias").map((c) => c.id as number);
    video.categoria_ids = [ids[1]!, ids[0]!];
    rig.mount(<VideoDetailWindow id={video.id as number} display="window" onClose={() => {}} loadHls={noHls} />);
    await screen.findByText("Tudo salvo");
    const chip = await screen.findByRole("button", { name: "Bastidores" });
    fireEvent.click(chip);
    expect(screen.getByText("Alterações não salvas")).toBeTruthy();
    fireEvent.click(chip);
    expect(screen.getByText("Tudo salvo")).toBeTruthy();
  });

  it.each([
    ["a streaming video: the streaming side first, a 404 counting as done", "graduellatv", ["DELETE /api/videos/vid_demo_colacao", "DELETE /api/graduella-tv/admin/videos/"]],
    ["a video of another provider: the catalogue only", "youtube", ["DELETE /api/graduella-tv/admin/videos/"]],
  ])("deletes %s", async (_name, provider, order) => {
    const rig = videoRig();
    const video = colacao(rig);
    video.provider = provider;
    const onDeleted = vi.fn();
    rig.mount(<VideoDetailWindow id={video.id as number} display="window" onClose={() => {}} onDeleted={onDeleted} loadHls={noHls} />);
    fireEvent.click(await screen.findByRole("button", { name: "Excluir" }));
    fireEvent.click(screen.getByRole("button", { name: "Sim, excluir" }));
    await waitFor(() => expect(onDeleted).toHaveBeenCalled());
    const deletes = rig.api.log().filter((r) => r.method === "DELETE").map((r) => `${r.method} ${r.path}`);
    expect(deletes.map((d, i) => d.startsWith(order[i]!))).toEqual(order.map(() => true));
    expect(rig.api.world.get("videos", video.id as number)).toBeNull();
  });

  it("says so for an id that is not a positive number", () => {
    const rig = videoRig();
    rig.mount(<VideoDetailWindow id={Number.NaN} display="window" onClose={() => {}} />);
    screen.getByText("Vídeo não informado. Feche esta janela e abra novamente pela lista.");
  });
});

describe("the category editor", () => {
  it.each([
    ["a new category takes its slug from the name and the next position", null, "bastidores-colacao-de-grau-2026", { ordem: 3 }],
    ["an existing one keeps the slug the server has", { id: 0, nome: "Bastidores", slug: "bastidores" }, "bastidores", {}],
  ])("%s", async (_name, categoria, slug, extra) => {
    const rig = videoRig();
    const existing = categoria && rig.api.world.where("video_categorias", (c) => c.nome === categoria.nome)[0]!;
    const onSaved = vi.fn();
    rig.mount(
      <CategoryEditor categoria={existing ? (existing as never) : null} proximaOrdem={3} display="window" onClose={() => {}} onSaved={onSaved} />,
    );
    const nome = screen.getByPlaceholderText("Bastidores da graduella");
    fireEvent.change(nome, { target: { value: "Bastidores — Colação de Grau 2026!" } });
    fireEvent.click(screen.getByRole("button", { name: "Aplicar #2563eb e #38bdf8" }));
    fireEvent.click(screen.getByRole("button", { name: "Salvar" }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    const sent = rig.api.log().find((r) => r.method === (existing ? "PUT" : "POST") && r.path.includes("/categorias"))!.body;
    expect(sent).toMatchObject({ nome: "Bastidores — Colação de Grau 2026!", slug, gradient: ["#2563eb", "#38bdf8"], layout: "landscape", ...extra });
  });
});
