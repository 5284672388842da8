import { useAuth } from "../../shell/auth";
import { useServices } from "../../shell/services";
import { UpdaterProvider } from "../../shell/updater";
import { SettingsModal } from "../../settings";
import { NasSettings } from "../NasSettings";

// The settings screen's one result is a sign-out: this window's own, which removes the remembered
// session and tells every other window, and then this one closes. A bare broadcast would not do:
// each window that hears one ends only its own session, so the remembered one would outlive it.
// When the secure store keeps the session, the window stays open with the message.
function Settings() {
  const { windows } = useServices();
  const { signOut } = useAuth();
  return (
    <SettingsModal
      display="window"
      NasPanel={NasSettings}
      onClose={() => void windows.closeCurrentWindow()}
      onSignOut={() => {
        void signOut().then((removed) => {
          if (removed) void windows.closeCurrentWindow();
        });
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
