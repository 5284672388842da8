// The screen of each section, loaded when the section is first shown.

import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { SectionKey } from "./sections";

export type SectionScreenProps = {
  /** The selections workspace hands a selection over to the production line. */
  onAbrirEsteira?: (selecaoId: number) => void;
  /** The selection the production line opens with. */
  initialSelecaoId?: number | null;
};

type Screen = LazyExoticComponent<ComponentType<SectionScreenProps>>;

// FIXME: each section's own screen replaces its placeholder as its feature lands.
const placeholder = (section: SectionKey): Screen =>
  lazy(() =>
    import("./SectionPlaceholder").then(({ SectionPlaceholder }) => ({
      default: () => <SectionPlaceholder section={section} />,
    })),
  );

export const SECTION_SCREENS: Readonly<Record<SectionKey, Screen>> = {
  galerias: placeholder("galerias"),
  pedidos: placeholder("pedidos"),
  agenda: placeholder("agenda"),
  selecoes: placeholder("selecoes"),
  producao: placeholder("producao"),
  entregas: placeholder("entregas"),
  esteira: lazy(() => import("../../production/EsteiraView")),
  editor: placeholder("editor"),
  otimizar: placeholder("otimizar"),
  graduellatv: placeholder("graduellatv"),
};
