import { useEffect, useState } from "react";
import { EditarGaleriaModal, useGalleryApi, type Galeria } from "../../galleries";
import { useServices } from "../../shell/services";
import { CenterSpinner } from "../../ui";
import type { WrapperProps } from "../views";
import { CenteredMessage } from "../common";

export default function EditarGaleriaView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  const api = useGalleryApi();
  const id = params.id as number;
  const [galeria, setGaleria] = useState<Galeria | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    api.getGaleria(id).then(
      (g) => live && setGaleria(g),
      (e: unknown) => live && setFailed((e as { message?: string } | null)?.message || "Não foi possível carregar a galeria."),
    );
    return () => {
      live = false;
    };
  }, [api, id]);
  if (failed) return <CenteredMessage>{failed}</CenteredMessage>;
  if (!galeria) return <CenterSpinner />;
  return (
    <EditarGaleriaModal
      display="window"
      galeria={galeria}
      onSaved={() => {
        events.emitGaleriaUpdated(id);
        void windows.closeCurrentWindow();
      }}
      onClose={() => void windows.closeCurrentWindow()}
    />
  );
}
