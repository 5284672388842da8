// The screen of each section, loaded when the section is first shown.

import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { SectionScreenProps } from "../../shell/frameDeps";
import type { SectionKey } from "./sections";

export type { SectionScreenProps };

type Screen = LazyExoticComponent<ComponentType<SectionScreenProps>>;

export const SECTION_SCREENS: Readonly<Record<SectionKey, Screen>> = {
  galerias: lazy(() => import("../../galleries/GaleriasWorkspace")),
  pedidos: lazy(() => import("../../studio/pedidos/PedidosWorkspace")),
  agenda: lazy(() => import("../../studio/agenda/AgendaView")),
  selecoes: lazy(() => import("../../studio/selecoes/SelecoesWorkspace")),
  producao: lazy(() => import("../../studio/producao/ProducaoView")),
  entregas: lazy(() => import("../../studio/entregas/EntregasWorkspace")),
  esteira: lazy(() => import("../../production/EsteiraView")),
  editor: lazy(() => import("../../imaging/EditorView/EditorView")),
  otimizar: lazy(() => import("../../imaging/OtimizadorView/OtimizadorView")),
  graduellatv: lazy(() => import("../../video/GraduellaTvView")),
};
