// The screens of the invitation flow's steps and of the layout library.

import type { ReactNode } from "react";
import type { EsteiraState } from "../state";
import { BibliotecaView } from "./BibliotecaView";
import { FormandosStep } from "./FormandosStep";
import { LayoutStep } from "./LayoutStep";
import { ProvasStep } from "./ProvasStep";
import { SaidaStep } from "./SaidaStep";
import { TurmaStep } from "./TurmaStep";

/** The screen of the current step of the invitation modes, or null where it is not in this version. */
export function conviteStepOf(state: Pick<EsteiraState, "mode" | "step">): ReactNode {
  if (state.mode === "convite") {
    switch (state.step) {
      case "turma":
        return <TurmaStep />;
      case "formandos":
        return <FormandosStep />;
      case "layout":
        return <LayoutStep />;
      case "provas":
        return <ProvasStep />;
      case "saida":
        return <SaidaStep />;
      default:
        return null;
    }
  }
  if (state.mode === "layouts") {
    switch (state.step) {
      case "biblioteca":
        return <BibliotecaView />;
      default:
        return null;
    }
  }
  return null;
}
