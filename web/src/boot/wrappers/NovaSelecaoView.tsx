import { useServices } from "../../shell/services";
import { ScreenSlot } from "./common";

export default function NovaSelecaoView() {
  const { events, windows } = useServices();
  return (
    <ScreenSlot
      title="Nova Seleção"
      actions={{
        onCreated: (id: number) => { events.emitSelecaoCreated(id); void windows.closeCurrentWindow(); },
        onClose: () => windows.closeCurrentWindow(),
      }}
    />
  );
}
