import { WindowButtons } from "../../ui";
import { useWindowActions } from "./windowActions";

/** The window buttons of an undecorated window: minimise, maximise when asked, and quit. */
export function WindowControls({ maximize = false, className }: { maximize?: boolean; className?: string }) {
  const actions = useWindowActions();
  return (
    <WindowButtons
      className={className}
      onMinimize={actions.minimize}
      onToggleMaximize={maximize ? actions.toggleMaximize : undefined}
      onClose={actions.quit}
    />
  );
}
