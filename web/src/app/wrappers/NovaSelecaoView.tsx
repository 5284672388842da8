import { useServices } from "../../shell/services";
import { NovaSelecaoModal } from "../../studio";

/** The new-selection window: a created selection is announced to every window, and the window closes. */
export default function NovaSelecaoView() {
  const { events, windows } = useServices();
  return (
    <NovaSelecaoModal
      display="window"
      onCreated={(id) => {
        events.emitSelecaoCreated(Number(id));
        void windows.closeCurrentWindow();
      }}
      onClose={() => void windows.closeCurrentWindow()}
    />
  );
}
