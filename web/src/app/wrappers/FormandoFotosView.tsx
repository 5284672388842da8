import { useState } from "react";
import { FormandoFotosModal } from "../../galleries";
import { useAppEvent } from "../../shell/events";
import { useServices } from "../../shell/services";
import type { WrapperProps } from "../../boot/viewParams";

export default function FormandoFotosView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  const galeriaId = params.galeriaId as number;
  const usuarioId = params.usuarioId as number;
  const nome = params.nome as string;
  const [generation, setGeneration] = useState(0);
  // Another window changed this gallery's faces: the screen starts over with fresh data.
  useAppEvent("uploader:facial-changed", (p) => {
    if (p.galeriaId === galeriaId) setGeneration((g) => g + 1);
  });
  return (
    <FormandoFotosModal
      key={generation}
      display="window"
      galeriaId={galeriaId}
      usuarioId={usuarioId}
      formandoId={params.formandoId as number}
      nome={nome}
      leiturasRestantes={params.leiturasRestantes as number | undefined}
      leiturasLimite={params.leiturasLimite as number | undefined}
      onChanged={() => events.emitFacialChanged(galeriaId)}
      onOpenEditVinculos={() => void windows.openEditarVinculosWindow({ galeriaId, usuarioId, nome })}
      onClose={() => void windows.closeCurrentWindow()}
    />
  );
}
