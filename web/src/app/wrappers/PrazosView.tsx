import { PrazosPanel } from "../../studio";
import { useServices } from "../../shell/services";

export default function PrazosView() {
  const { events, windows } = useServices();
  return (
    <PrazosPanel
      display="window"
      onClose={() => void windows.closeCurrentWindow()}
      onSaved={(levels) => {
        events.emitDeliveryChanged(levels);
        void windows.closeCurrentWindow();
      }}
    />
  );
}
