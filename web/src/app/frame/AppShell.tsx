import { useMemo } from "react";
import { useAuth } from "../../shell/auth";
import { useServices } from "../../shell/services";
import { useUpdater } from "../../shell/updater";
import { AppFrame } from "./AppFrame";
import { FrameDepsContext, type FrameDeps } from "../../shell/frameDeps";

type UpdaterView = { checkNow?: (silent?: boolean) => unknown; checking?: boolean } | null | undefined;

/** The main window once signed in: the frame over the window's session, tiers and updater. */
export function AppShell() {
  const { config, api, windows } = useServices();
  const { session, signOut, getTenantModules } = useAuth();
  const updater = useUpdater() as UpdaterView;
  const checking = updater?.checking === true;
  const checkNow = updater?.checkNow;

  const deps = useMemo<FrameDeps>(
    () => ({
      user: session?.user,
      tenantName: typeof session?.tenant.name === "string" ? session.tenant.name : undefined,
      signOut: () => void signOut(),
      getTenantModules,
      tiers: api,
      dashboardBase: config.dashboard,
      checking,
      checkNow: (silent = false) => void checkNow?.(silent),
      openSettingsWindow: windows.openSettingsWindow,
    }),
    [session, signOut, getTenantModules, api, config.dashboard, checking, checkNow, windows],
  );

  return (
    <FrameDepsContext.Provider value={deps}>
      <AppFrame />
    </FrameDepsContext.Provider>
  );
}
