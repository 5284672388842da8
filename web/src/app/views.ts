// The wrapper of each child view, by label, loaded only when its view opens. The labels, gates and
// parameters live in boot/viewParams.ts; this is the one table that names the features' windows.

import type { ComponentType } from "react";
import type { ViewKey, WrapperProps } from "../boot/viewParams";

type WrapperModule = Promise<{ default: ComponentType<WrapperProps> }>;

export const VIEW_WRAPPERS: Readonly<Record<ViewKey, () => WrapperModule>> = {
  "formando-fotos": () => import("./wrappers/FormandoFotosView"),
  "editar-vinculos": () => import("./wrappers/EditarVinculosView"),
  "producao-detalhe": () => import("./wrappers/ProducaoDetalheView"),
  prazos: () => import("./wrappers/PrazosView"),
  "nova-galeria": () => import("./wrappers/NovaGaleriaView"),
  "editar-galeria": () => import("./wrappers/EditarGaleriaView"),
  "nova-selecao": () => import("./wrappers/NovaSelecaoView"),
  "nova-entrega": () => import("./wrappers/NovaEntregaView"),
  "agenda-detalhe": () => import("./wrappers/AgendaDetalheView"),
  "selecao-detalhe": () => import("./wrappers/SelecaoDetalheView"),
  settings: () => import("./wrappers/SettingsView"),
  "gtv-upload": () => import("./wrappers/GtvUploadView"),
  "gtv-video": () => import("./wrappers/GtvVideoView"),
  "gtv-categoria": () => import("./wrappers/GtvCategoriaView"),
  "foto-editor": () => import("./wrappers/FotoEditorView"),
  "photo-preview": () => import("./wrappers/PhotoPreviewView"),
};
