import { useServices } from "../../shell/services";
import type { WrapperProps } from "../views";
import { ScreenSlot } from "./common";

// FIXME: load the gallery first (spinner, then "Não foi possível carregar a galeria." on a failure)
// once the gallery API of the gallery screens exists.
export default function EditarGaleriaView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  const id = params.id as number;
  return (
    <ScreenSlot
      title="Editar Galeria"
      actions={{
        onSaved: () => {
          events.emitGaleriaUpdated(id);
          void windows.closeCurrentWindow();
        },
        onClose: () => windows.closeCurrentWindow(),
      }}
    />
  );
}
