import { useServices } from "../../shell/services";
import { NovaEntregaModal } from "../../studio";

/** The new-delivery window: a created delivery is announced to every window, and the window closes. */
export default function NovaEntregaView() {
  const { events, windows } = useServices();
  return (
    <NovaEntregaModal
      display="window"
      onCreated={(id) => {
        events.emitEntregaCreated(Number(id));
        void windows.closeCurrentWindow();
      }}
      onClose={() => void windows.closeCurrentWindow()}
    />
  );
}
