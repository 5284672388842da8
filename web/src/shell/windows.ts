// Child windows and the window helpers of one window: the openers (label, title, size, frame and
// query of each child view), the photo preview, the current window's buttons, the window modes of
// the main window and the quit request. Everything does nothing (or answers false) outside the
// desktop application, and every failure of a window call is swallowed.

import { downloadImage, type DownloadProgress, type Id, type Platform, type PreviewPhoto, type ProcessOps } from "../platform";

export type { DownloadProgress };
import { agendaDetalheKey } from "../lib/storageKeys";
import type { ViewKey } from "../boot/viewParams";
import type { AppEventOps } from "./events";

export type { PreviewPhoto };

export type ChildWindowOptions = {
  label: string;
  view: ViewKey;
  title: string;
  width?: number;
  height?: number;
  params?: Readonly<Record<string, unknown>>;
  decorations?: boolean;
};

export const CHILD_MIN_SIZE = { width: 720, height: 520 } as const;
/** The deadline levels' window: its three rows, its head and its buttons. */
const PRAZOS_SIZE = { width: 640, height: 380 } as const;
export const PREVIEW_MIN_SIZE = { width: 420, height: 360 } as const;
export const LOGIN_SIZE = { width: 460, height: 640 } as const;
export const APP_SIZE = { width: 1280, height: 840 } as const;
export const APP_MIN_SIZE = { width: 980, height: 660 } as const;
export const PREVIEW_LABEL = "child-preview";

export type WindowMode = "login" | "app";

/** An appointment as its detail window takes it (the whole record travels through storage). */
export type AgendaRecord = { id: Id; formando_nome?: string | null; nome_externo?: string | null; [key: string]: unknown };

/** A photo of the API as the preview takes it. */
export type ApiPhoto = {
  id?: Id;
  galeria_id?: Id;
  url_original?: string | null;
  url_download?: string | null;
  url_medium?: string | null;
  url_thumbnail?: string | null;
  nome_original?: string | null;
  nome_arquivo?: string | null;
  storage_provider?: string | null;
  face_count?: number | null;
};

export type WindowOpsDeps = {
  platform: Platform;
  events: AppEventOps;
  /** Local storage, for the appointment hand-off. */
  storage: Pick<Storage, "setItem"> | undefined;
  /** Opens a URL in a new browser tab (a plain browser's preview). */
  openTab?: (url: string) => void;
  /** The page of a child view with its parameters (boot/viewParams.ts builds it from the views' table). */
  viewUrl: (view: ViewKey, values: Readonly<Record<string, unknown>>) => string;
};

export type WindowOps = ReturnType<typeof createWindowOps>;

const swallow = async (call: () => Promise<unknown>): Promise<boolean> => {
  try {
    await call();
    return true;
  } catch {
    return false;
  }
};

const filled = (value: string | null | undefined): value is string => typeof value === "string" && value !== "";

export function createWindowOps({ platform, events, storage, openTab, viewUrl }: WindowOpsDeps) {
  const desktop = platform.isDesktopApp;
  const current = () => platform.windows.getCurrentWindow();
  const processOps: ProcessOps = platform.process;
  // Set by quitApp: the close that follows is never held back by running uploads.
  let quitRequested = false;

  /** Brings the window with this label forward; false when there is none. */
  const focusExisting = async (label: string): Promise<boolean> => {
    let existing;
    try {
      existing = await platform.windows.getWindowByLabel(label);
    } catch {
      existing = null;
    }
    if (!existing) return false;
    await swallow(() => existing.setFocus());
    return true;
  };

  const create = (label: string, url: string, title: string, size: { width: number; height: number },
    min: { width: number; height: number }, decorations: boolean) =>
    swallow(() =>
      platform.createWebviewWindow(label, {
        url, title, width: size.width, height: size.height, minWidth: min.width, minHeight: min.height,
        center: true, resizable: true, decorations, focus: true,
      }),
    );

  async function openChildWindow(options: ChildWindowOptions): Promise<boolean> {
    if (!desktop) return false;
    if (await focusExisting(options.label)) return true;
    const { width = 1040, height = 760, decorations = true } = options;
    return create(options.label, viewUrl(options.view, options.params ?? {}), options.title, { width, height },
      CHILD_MIN_SIZE, decorations);
  }

  async function openPhotoPreview(photo: PreviewPhoto): Promise<boolean> {
    if (!desktop) {
      if (photo.url) openTab?.(photo.url);
      return true;
    }
    if (await focusExisting(PREVIEW_LABEL)) {
      events.emitPreviewSet(photo);
      return true;
    }
    const text = (v: string | number | undefined) => (v === undefined || v === "" ? undefined : v);
    const params = {
      url: photo.url, nome: text(photo.nome), fotoId: text(photo.fotoId), galeriaId: text(photo.galeriaId),
      provider: text(photo.provider), urlAlta: text(photo.urlAlta), faceCount: photo.faceCount,
    };
    return create(PREVIEW_LABEL, viewUrl("photo-preview", params), photo.nome || "Foto", { width: 980, height: 760 },
      PREVIEW_MIN_SIZE, false);
  }

  function toPreviewPhoto(photo: ApiPhoto): Promise<boolean> {
    const high = photo.url_original || photo.url_download || "";
    const shown = high || photo.url_medium || photo.url_thumbnail || "";
    if (!shown) return Promise.resolve(false);
    const preview: PreviewPhoto = { url: shown, nome: photo.nome_original || photo.nome_arquivo || "Foto", urlAlta: high || shown };
    if (photo.id !== undefined) preview.fotoId = photo.id;
    if (photo.galeria_id !== undefined) preview.galeriaId = photo.galeria_id;
    if (filled(photo.storage_provider)) preview.provider = photo.storage_provider;
    if (typeof photo.face_count === "number") preview.faceCount = photo.face_count;
    return openPhotoPreview(preview);
  }

  const open = (view: ViewKey, label: string, title: string, width: number, height: number,
    params: Readonly<Record<string, unknown>> = {}, decorations = true) =>
    openChildWindow({ label, view, title, width, height, params, decorations });

  const openers = {
    openFormandoFotosWindow: (p: { galeriaId: number; usuarioId: number; formandoId: number; nome?: string | null;
      leiturasRestantes?: number | null; leiturasLimite?: number | null }) =>
      open("formando-fotos", `child-formando-${p.galeriaId}-${p.usuarioId}`, `Fotos · ${p.nome || "Formando"}`, 1040, 780, p),
    openEditarVinculosWindow: (p: { galeriaId: number; usuarioId: number; nome?: string | null }) =>
      open("editar-vinculos", `child-vinculos-${p.galeriaId}-${p.usuarioId}`, `Editar vínculos · ${p.nome || "Formando"}`,
        980, 760, p),
    openProducaoDetalheWindow: (p: { selecaoId: number; nome?: string | null; tab?: string | null }) =>
      open("producao-detalhe", `child-producao-${p.selecaoId}`,
        filled(p.nome) ? `Seleção · ${p.nome}` : `Seleção #${p.selecaoId}`, 1120, 820, { selecaoId: p.selecaoId, tab: p.tab }),
    // Three rows and their buttons: the window opens at the size that holds them, and may shrink
    // to it, rather than at the common size of the larger windows around an empty half.
    openPrazosWindow: async () => {
      if (!desktop) return false;
      if (await focusExisting("child-prazos")) return true;
      return create("child-prazos", viewUrl("prazos", {}), "Sinalização de prazos", PRAZOS_SIZE, PRAZOS_SIZE, true);
    },
    openNovaGaleriaWindow: () => open("nova-galeria", "child-nova-galeria", "Nova Galeria", 860, 880),
    openEditarGaleriaWindow: (p: { id: number; nome?: string | null }) =>
      open("editar-galeria", `child-editar-galeria-${p.id}`, filled(p.nome) ? `Editar · ${p.nome}` : "Editar Galeria",
        860, 880, { id: p.id }),
    openNovaSelecaoWindow: () => open("nova-selecao", "child-nova-selecao", "Nova Seleção", 1120, 820),
    openNovaEntregaWindow: () => open("nova-entrega", "child-nova-entrega", "Nova Entrega", 1120, 820),
    openAgendaDetalheWindow: (agendamento: AgendaRecord) => {
      try {
        storage?.setItem(agendaDetalheKey(agendamento.id), JSON.stringify(agendamento));
      } catch {
        // The detail window says the appointment was not found.
      }
      const name = agendamento.formando_nome || agendamento.nome_externo || "Agendamento";
      return open("agenda-detalhe", `child-agenda-${agendamento.id}`, `Agendamento · ${name}`, 760, 820, { id: agendamento.id });
    },
    openSelecaoDetalheWindow: (p: { id: number; nome?: string | null }) =>
      open("selecao-detalhe", `child-selecao-${p.id}`, filled(p.nome) ? `Seleção · ${p.nome}` : `Seleção #${p.id}`,
        900, 840, { id: p.id }),
    openSettingsWindow: () => open("settings", "child-settings", "Configurações", 900, 820),
    openGtvUploadWindow: () => open("gtv-upload", "child-gtv-upload", "Enviar vídeo", 1080, 820, {}, false),
    openGtvVideoWindow: (p: { id: number; titulo?: string | null }) =>
      open("gtv-video", `child-gtv-video-${p.id}`, filled(p.titulo) ? `Vídeo · ${p.titulo}` : "Vídeo", 1180, 800,
        { id: p.id }, false),
    openGtvCategoriaWindow: (p: { id?: number | null; nome?: string | null; proximaOrdem?: number | null } = {}) => {
      const hasId = p.id !== undefined && p.id !== null;
      const title = filled(p.nome) ? `Categoria · ${p.nome}` : hasId ? "Editar categoria" : "Nova categoria";
      return open("gtv-categoria", hasId ? `child-gtv-categoria-${p.id}` : "child-gtv-categoria-nova", title, 720, 860,
        { id: p.id, proximaOrdem: p.proximaOrdem }, false);
    },
    openFotoEditorWindow: (p: { fotoId: Id; url: string; nome?: string | null }) =>
      open("foto-editor", `child-editor-${p.fotoId}`, filled(p.nome) ? `Edição · ${p.nome}` : "Edição rápida", 1180, 820,
        { url: p.url, nome: p.nome }),
  };

  const onCurrent = (call: (w: ReturnType<typeof current>) => Promise<unknown>) => async () => {
    if (desktop) await swallow(() => call(current()));
  };

  return {
    isDesktopApp: desktop,
    openChildWindow,
    openPhotoPreview,
    toPreviewPhoto,
    ...openers,

    closeCurrentWindow: onCurrent((w) => w.close()),
    minimizeCurrentWindow: onCurrent((w) => w.minimize()),
    toggleMaximizeCurrentWindow: onCurrent((w) => w.toggleMaximize()),
    setCurrentWindowTitle: async (title: string) => {
      if (desktop) await swallow(() => current().setTitle(title));
    },
    minimizeMainWindow: onCurrent((w) => w.minimize()),
    toggleMaximizeMainWindow: onCurrent((w) => w.toggleMaximize()),

    /** Login: 460 x 640, fixed, out of the maximised state; app: 1280 x 840, resizable, min 980 x 660. */
    async setWindowMode(mode: WindowMode): Promise<void> {
      if (!desktop) return;
      const w = current();
      if (mode === "login") {
        await swallow(() => w.unmaximize());
        await swallow(() => w.setResizable(false));
        await swallow(() => w.setMinSize(LOGIN_SIZE));
        await swallow(() => w.setSize(LOGIN_SIZE));
      } else {
        await swallow(() => w.setResizable(true));
        await swallow(() => w.setMinSize(APP_MIN_SIZE));
        await swallow(() => w.setSize(APP_SIZE));
      }
      await swallow(() => w.center());
    },

    /** Ends the program; falls back to closing this window, and clears the request when that fails too. */
    async quitApp(): Promise<void> {
      if (!desktop) return;
      quitRequested = true;
      if (await swallow(() => processOps.exit(0))) return;
      if (await swallow(() => current().close())) return;
      quitRequested = false;
    },
    /** The quit request, read and cleared (the close-request handler of the uploads asks first). */
    consumeQuitRequest(): boolean {
      const value = quitRequested;
      quitRequested = false;
      return value;
    },

    /** A remote image fetched into the preview cache; answers the asset URL of the local copy. */
    downloadImage: (url: string, onProgress: (progress: DownloadProgress) => void) =>
      downloadImage(platform, url, onProgress),
  };
}

