import { useServices } from "../../shell/services";
import type { WrapperProps } from "../views";
import { ScreenSlot, useWindowFixes } from "./common";

export default function GtvVideoView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  const id = params.id as number;
  useWindowFixes();
  return (
    <ScreenSlot
      title="Vídeo"
      actions={{
        onChanged: () => events.emitGtvVideoChanged(id, false),
        onDeleted: () => {
          events.emitGtvVideoChanged(id, true);
          void windows.closeCurrentWindow();
        },
        onClose: () => windows.closeCurrentWindow(),
      }}
    />
  );
}
