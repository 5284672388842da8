import { useServices } from "../../shell/services";
import { VideoUploadWindow } from "../../video";
import { useWindowFixes } from "./common";

export default function GtvUploadView() {
  const { events, windows } = useServices();
  useWindowFixes();
  return (
    <VideoUploadWindow
      display="window"
      onDone={() => {
        events.emitGtvVideoCreated();
        void windows.closeCurrentWindow();
      }}
      onClose={() => void windows.closeCurrentWindow()}
    />
  );
}
