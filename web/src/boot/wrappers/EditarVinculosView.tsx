import { useServices } from "../../shell/services";
import type { WrapperProps } from "../views";
import { ScreenSlot } from "./common";

export default function EditarVinculosView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  const galeriaId = params.galeriaId as number;
  return (
    <ScreenSlot
      title={`Editar vínculos · ${String(params.nome)}`}
      actions={{ onSaved: () => events.emitFacialChanged(galeriaId), onClose: () => windows.closeCurrentWindow() }}
    />
  );
}
