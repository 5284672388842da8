import { useServices } from "../../shell/services";
import { ScreenSlot } from "./common";

export default function NovaGaleriaView() {
  const { events, windows } = useServices();
  return (
    <ScreenSlot
      title="Nova Galeria"
      actions={{
        onCreated: (id: number) => { events.emitGaleriaCreated(id); void windows.closeCurrentWindow(); },
        onClose: () => windows.closeCurrentWindow(),
      }}
    />
  );
}
