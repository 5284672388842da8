import { useServices } from "../../shell/services";
import { ScreenSlot } from "./common";

export default function PrazosView() {
  const { events, windows } = useServices();
  return (
    <ScreenSlot
      title="Sinalização de prazos"
      actions={{
        onSaved: (config: unknown[]) => { events.emitDeliveryChanged(config); void windows.closeCurrentWindow(); },
        onClose: () => windows.closeCurrentWindow(),
      }}
    />
  );
}
