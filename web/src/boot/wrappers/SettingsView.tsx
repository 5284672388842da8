import { UpdaterProvider } from "../../shell/updater";
import { resultView } from "./common";

// The settings screen's one result is a sign-out: every window hears it, and this one closes.
const Settings = resultView("Configurações", (events) => events.emitSignout);

export default function SettingsView() {
  return (
    <UpdaterProvider>
      <Settings />
    </UpdaterProvider>
  );
}
