import { useServices } from "../../shell/services";
import { VideoDetailWindow } from "../../video";
import type { WrapperProps } from "../../boot/viewParams";
import { useWindowFixes } from "./common";

export default function GtvVideoView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  const id = params.id as number;
  useWindowFixes();
  return (
    <VideoDetailWindow
      id={id}
      display="window"
      onChanged={() => events.emitGtvVideoChanged(id, false)}
      onDeleted={() => {
        events.emitGtvVideoChanged(id, true);
        void windows.closeCurrentWindow();
      }}
      onClose={() => void windows.closeCurrentWindow()}
    />
  );
}
