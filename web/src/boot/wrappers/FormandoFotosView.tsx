import { useState } from "react";
import { useAppEvent } from "../../shell/events";
import { useServices } from "../../shell/services";
import type { WrapperProps } from "../views";
import { ScreenSlot } from "./common";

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
    <ScreenSlot
      key={generation}
      title={`Fotos · ${nome}`}
      actions={{
        onChanged: () => events.emitFacialChanged(galeriaId),
        onEditLinks: () => windows.openEditarVinculosWindow({ galeriaId, usuarioId, nome }),
        onClose: () => windows.closeCurrentWindow(),
      }}
    />
  );
}
