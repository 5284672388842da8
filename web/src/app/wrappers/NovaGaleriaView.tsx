import { NovaGaleriaModal } from "../../galleries";
import { useServices } from "../../shell/services";

export default function NovaGaleriaView() {
  const { events, windows } = useServices();
  return (
    <NovaGaleriaModal
      display="window"
      onCreated={(id) => {
        events.emitGaleriaCreated(id);
        void windows.closeCurrentWindow();
      }}
      onClose={() => void windows.closeCurrentWindow()}
    />
  );
}
