import { useServices } from "../../shell/services";
import { ScreenSlot, useWindowFixes } from "./common";

export default function GtvUploadView() {
  const { events, windows } = useServices();
  useWindowFixes();
  return (
    <ScreenSlot
      title="Enviar vídeo"
      actions={{
        onDone: () => {
          events.emitGtvVideoCreated();
          void windows.closeCurrentWindow();
        },
        onClose: () => windows.closeCurrentWindow(),
      }}
    />
  );
}
