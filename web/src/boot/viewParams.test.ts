import { describe, expect, it } from "vitest";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { windowServices } from "../testing/renderScreen";
import type { WindowOps } from "../shell/windows";
import { readViewParams, VIEWS, type ViewKey } from "./viewParams";

describe("reading a view's parameters", () => {
  it.each([
    ["missing required number", "editar-galeria", "", { id: 0 }],
    ["non-numeric required number", "editar-galeria", "id=abc", { id: NaN }],
    ["empty optional number", "gtv-categoria", "id=&proximaOrdem=", { proximaOrdem: 0 }],
    ["present optional number", "gtv-categoria", "id=4&proximaOrdem=2", { id: 4, proximaOrdem: 2 }],
    ["text default", "formando-fotos", "galeriaId=1&usuarioId=2&formandoId=3&nome=", {
      galeriaId: 1, usuarioId: 2, formandoId: 3, nome: "Formando" }],
    ["empty optional numbers", "formando-fotos", "galeriaId=1&usuarioId=2&formandoId=3&leiturasRestantes=&leiturasLimite=7", {
      galeriaId: 1, usuarioId: 2, formandoId: 3, nome: "Formando", leiturasLimite: 7 }],
    ["editor without url", "foto-editor", "", { nome: "Foto" }],
  ] as const)("%s", (_, view, query, want) => {
    expect(readViewParams(view, new URLSearchParams(query))).toEqual(want);
  });
});

type Case = {
  open: (w: WindowOps) => Promise<boolean>;
  view: ViewKey;
  label: string;
  title: string;
  size: [number, number];
  min?: [number, number];
  decorations?: boolean;
  params: Record<string, unknown>;
};

// Every view: what its opener asks of the window, and what the router reads back from the page.
const CASES: Case[] = [
  { open: (w) => w.openFormandoFotosWindow({ galeriaId: 3, usuarioId: 9, formandoId: 12, nome: "Ana & Bia #1",
      leiturasRestantes: 0, leiturasLimite: null }), view: "formando-fotos", label: "child-formando-3-9",
    title: "Fotos · Ana & Bia #1", size: [1040, 780],
    params: { galeriaId: 3, usuarioId: 9, formandoId: 12, nome: "Ana & Bia #1", leiturasRestantes: 0 } },
  { open: (w) => w.openEditarVinculosWindow({ galeriaId: 3, usuarioId: 9, nome: "José ?=%" }), view: "editar-vinculos",
    label: "child-vinculos-3-9", title: "Editar vínculos · José ?=%", size: [980, 760],
    params: { galeriaId: 3, usuarioId: 9, nome: "José ?=%" } },
  { open: (w) => w.openProducaoDetalheWindow({ selecaoId: 5, nome: "Turma A", tab: "entrega" }), view: "producao-detalhe",
    label: "child-producao-5", title: "Seleção · Turma A", size: [1120, 820], params: { selecaoId: 5, tab: "entrega" } },
  { open: (w) => w.openProducaoDetalheWindow({ selecaoId: 6 }), view: "producao-detalhe",
    label: "child-producao-6", title: "Seleção #6", size: [1120, 820], params: { selecaoId: 6 } },
  { open: (w) => w.openPrazosWindow(), view: "prazos", label: "child-prazos", title: "Sinalização de prazos",
    size: [640, 380], min: [640, 380], params: {} },
  { open: (w) => w.openNovaGaleriaWindow(), view: "nova-galeria", label: "child-nova-galeria", title: "Nova Galeria",
    size: [860, 880], params: {} },
  { open: (w) => w.openEditarGaleriaWindow({ id: 4, nome: "Formatura" }), view: "editar-galeria",
    label: "child-editar-galeria-4", title: "Editar · Formatura", size: [860, 880], params: { id: 4 } },
  { open: (w) => w.openEditarGaleriaWindow({ id: 4 }), view: "editar-galeria",
    label: "child-editar-galeria-4", title: "Editar Galeria", size: [860, 880], params: { id: 4 } },
  { open: (w) => w.openNovaSelecaoWindow(), view: "nova-selecao", label: "child-nova-selecao", title: "Nova Seleção",
    size: [1120, 820], params: {} },
  { open: (w) => w.openNovaEntregaWindow(), view: "nova-entrega", label: "child-nova-entrega", title: "Nova Entrega",
    size: [1120, 820], params: {} },
  { open: (w) => w.openAgendaDetalheWindow({ id: 8, formando_nome: null, nome_externo: "Bia" }), view: "agenda-detalhe",
    label: "child-agenda-8", title: "Agendamento · Bia", size: [760, 820], params: { id: 8 } },
  { open: (w) => w.openSelecaoDetalheWindow({ id: 7 }), view: "selecao-detalhe", label: "child-selecao-7",
    title: "Seleção #7", size: [900, 840], params: { id: 7 } },
  { open: (w) => w.openSettingsWindow(), view: "settings", label: "child-settings", title: "Configurações",
    size: [900, 820], params: {} },
  { open: (w) => w.openGtvUploadWindow(), view: "gtv-upload", label: "child-gtv-upload", title: "Enviar vídeo",
    size: [1080, 820], decorations: false, params: {} },
  { open: (w) => w.openGtvVideoWindow({ id: 2, titulo: "Colação" }), view: "gtv-video", label: "child-gtv-video-2",
    title: "Vídeo · Colação", size: [1180, 800], decorations: false, params: { id: 2 } },
  { open: (w) => w.openGtvCategoriaWindow({ id: 6, proximaOrdem: 0 }), view: "gtv-categoria",
    label: "child-gtv-categoria-6", title: "Editar categoria", size: [720, 860], decorations: false,
    params: { id: 6, proximaOrdem: 0 } },
  { open: (w) => w.openGtvCategoriaWindow({ proximaOrdem: 3 }), view: "gtv-categoria",
    label: "child-gtv-categoria-nova", title: "Nova categoria", size: [720, 860], decorations: false,
    params: { proximaOrdem: 3 } },
  { open: (w) => w.openFotoEditorWindow({ fotoId: 1, url: "https://cdn.test/a b.jpg?x=1&y=2", nome: "a b.jpg" }),
    view: "foto-editor", label: "child-editor-1", title: "Edição · a b.jpg", size: [1180, 820],
    params: { url: "https://cdn.test/a b.jpg?x=1&y=2", nome: "a b.jpg" } },
  { open: (w) => w.openPhotoPreview({ url: "https://cdn.test/p.jpg", nome: "", fotoId: 11, galeriaId: 3, provider: "s3",
      faceCount: 0 }), view: "photo-preview", label: "child-preview", title: "Foto", size: [980, 760], min: [420, 360],
    decorations: false, params: { url: "https://cdn.test/p.jpg", fotoId: 11, galeriaId: 3, provider: "s3", faceCount: 0 } },
];

describe("opener and router", () => {
  it("covers every view", () => {
    expect(new Set(CASES.map((c) => c.view))).toEqual(new Set(Object.keys(VIEWS)));
  });

  it.each(CASES.map((c) => [c.label, c.title, c] as const))("%s (%s) round-trips its parameters", async (_, __, c) => {
    const desktop = createFakeDesktop();
    const { windows } = windowServices(desktop, "main");
    expect(await c.open(windows)).toBe(true);
    const win = desktop.windows.get(c.label);
    expect(win).toMatchObject({
      title: c.title, width: c.size[0], height: c.size[1], resizable: true, decorations: c.decorations ?? true,
      minSize: { width: c.min?.[0] ?? 720, height: c.min?.[1] ?? 520 },
    });
    const [page, query = ""] = win!.url.split("?");
    expect(page).toBe("index.html");
    expect(query.startsWith(`view=${c.view}`)).toBe(true);
    const parsed = new URLSearchParams(query);
    expect(readViewParams(c.view, parsed)).toEqual(c.params);
    await settle();
  });
});
