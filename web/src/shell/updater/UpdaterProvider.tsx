// The update prompt of one window: the store behind useUpdater, the silent check at the first
// mount, and the modal. Mounted in the main window and, separately, in the settings window.

import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import { useToast } from "../../ui";
import { useServices } from "../services";
import { checkForUpdate } from "./checkForUpdate";
import { createUpdaterStore, type UpdaterStore } from "./store";
import { UPDATER_TEXTS } from "./texts";
import { UpdateModal } from "./UpdateModal";
import "./updater.css";

const UpdaterContext = createContext<UpdaterStore | null>(null);

export function UpdaterProvider({ children }: { children: ReactNode }) {
  const { platform } = useServices();
  // The window's toasts outlive this provider (it sits inside ToastProvider), so their notify can
  // be taken once.
  const { notify } = useToast();
  const [store] = useState(() =>
    createUpdaterStore({
      checkForUpdate: () => checkForUpdate(platform),
      restart: async () => {
        if (platform.isDesktopApp) await platform.process.relaunch();
      },
      notify,
      logError: (label, error) => console.error(label, error),
    }),
  );
  useEffect(() => store.checkOnStartup(), [store]);
  return (
    <UpdaterContext.Provider value={store}>
      {children}
      <UpdatePrompt store={store} />
    </UpdaterContext.Provider>
  );
}

function UpdatePrompt({ store }: { store: UpdaterStore }) {
  const state = useSyncExternalStore(store.subscribe, store.getState);
  return (
    <UpdateModal
      state={state}
      onDismiss={store.dismiss}
      onInstall={() => void store.install()}
      onRestart={() => void store.restart().catch((error: unknown) => console.error(error))}
    />
  );
}

/** checkNow(silent = false) and whether a check runs, for the top bar and the settings. */
export function useUpdater(): { checkNow(silent?: boolean): Promise<void>; checking: boolean } {
  const store = useContext(UpdaterContext);
  if (!store) throw new Error(UPDATER_TEXTS.outsideProvider);
  const checking = useSyncExternalStore(store.subscribe, () => store.getState().checking);
  return { checkNow: store.checkNow, checking };
}
