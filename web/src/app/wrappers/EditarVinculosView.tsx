import { EditarVinculosModal } from "../../galleries";
import { useServices } from "../../shell/services";
import type { WrapperProps } from "../../boot/viewParams";

export default function EditarVinculosView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  const galeriaId = params.galeriaId as number;
  return (
    <EditarVinculosModal
      display="window"
      galeriaId={galeriaId}
      usuarioId={params.usuarioId as number}
      nome={String(params.nome)}
      onSaved={() => events.emitFacialChanged(galeriaId)}
      onClose={() => void windows.closeCurrentWindow()}
    />
  );
}
