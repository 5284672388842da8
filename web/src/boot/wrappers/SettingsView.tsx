import { useServices } from "../../shell/services";
import { UpdaterProvider } from "../../shell/updater";
import { ScreenSlot } from "./common";

export default function SettingsView() {
  const { events, windows } = useServices();
  return (
    <UpdaterProvider>
      <ScreenSlot
        title="Configurações"
        actions={{
          onSignedOut: () => {
            events.emitSignout();
            void windows.closeCurrentWindow();
          },
          onClose: () => windows.closeCurrentWindow(),
        }}
      />
    </UpdaterProvider>
  );
}
