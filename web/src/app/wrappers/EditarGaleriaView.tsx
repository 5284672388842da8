import { useLoad } from "../../lib/useLoad";
import { EditarGaleriaModal, useGalleryApi, type Galeria } from "../../galleries";
import { useServices } from "../../shell/services";
import { CenterSpinner } from "../../ui";
import type { WrapperProps } from "../../boot/viewParams";
import { CenteredMessage } from "../../boot/common";

export default function EditarGaleriaView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  const api = useGalleryApi();
  const id = params.id as number;
  const { data: galeria, loading } = useLoad<Galeria | undefined>((signal) => api.getGaleria(id, signal), [api, id]);
  if (loading) return <CenterSpinner />;
  // A failed load and an answer without the gallery leave nothing to edit.
  if (!galeria || typeof galeria !== "object") return <CenteredMessage>Não foi possível carregar a galeria.</CenteredMessage>;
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
