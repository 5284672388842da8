import { useServices } from "../../shell/services";
import { UpdaterProvider } from "../../shell/updater";
import { SettingsModal } from "../../settings";

// The settings screen's one result is a sign-out: every window hears it, and this one closes.
function Settings() {
  const { events, windows } = useServices();
  return (
    <SettingsModal
      display="window"
      onClose={() => void windows.closeCurrentWindow()}
      onSignOut={() => {
        events.emitSignout();
        void windows.closeCurrentWindow();
      }}
    />
  );
}

export default function SettingsView() {
  return (
    <UpdaterProvider>
      <Settings />
    </UpdaterProvider>
  );
}
