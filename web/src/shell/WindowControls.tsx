import { WindowButtons } from "../ui";
import { useServices } from "./services";

/**
 * The window buttons of an undecorated window: minimise, maximise when asked, and close, which
 * quits the application (even while uploads run).
 */
export function WindowControls({ maximize = false, className }: { maximize?: boolean; className?: string }) {
  const { windows } = useServices();
  return (
    <WindowButtons
      className={className}
      onMinimize={() => void windows.minimizeMainWindow()}
      onToggleMaximize={maximize ? () => void windows.toggleMaximizeMainWindow() : undefined}
      onClose={() => void windows.quitApp()}
    />
  );
}
