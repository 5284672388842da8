import { useLoad } from "../../lib/useLoad";
import { EditarGaleriaModal, useGalleryApi, type Galeria } from "../../galleries";
import { useServices } from "../../shell/services";
import { CenterSpinner } from "../../ui";
import type { WrapperProps } from "../views";
import { CenteredMessage } from "../common";

export default function EditarGaleriaView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  const api = useGalleryApi();
  const id = params.id as number;
  const { data: galeria, error } = useLoad<Galeria>((signal) => api.getGaleria(id, signal), [api, id]);
  if (error) return <CenteredMessage>{(error as { message?: string } | null)?.message || "Não foi possível carregar a galeria."}</CenteredMessage>;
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
