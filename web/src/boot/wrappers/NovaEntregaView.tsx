import { useServices } from "../../shell/services";
import { ScreenSlot } from "./common";

export default function NovaEntregaView() {
  const { events, windows } = useServices();
  return (
    <ScreenSlot
      title="Nova Entrega"
      actions={{
        onCreated: (id: number) => { events.emitEntregaCreated(id); void windows.closeCurrentWindow(); },
        onClose: () => windows.closeCurrentWindow(),
      }}
    />
  );
}
