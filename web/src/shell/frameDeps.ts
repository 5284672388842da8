// What the main frame takes from the rest of the shell: the session, the request layer's tier
// state, the updater, the openers and the window helpers. AppShell builds it from the window's
// providers; tests hand their own.

import { createContext, useContext } from "react";
import type { FrameUser } from "./user";
import type { TenantModulesLoader } from "../app/frame/useVideoModule";

export type TierSource = {
  getTierState(): { tier: number };
  subscribeTierState(listener: (state: { tier: number }) => void): () => void;
};

/** The window buttons' actions on the calling window. */
export type WindowActions = {
  minimize(): void;
  toggleMaximize(): void;
  /** Ends the application (the close button quits, even while uploads run). */
  quit(): void;
};

export type FrameDeps = {
  user: FrameUser | null | undefined;
  tenantName?: string | undefined;
  signOut(): void;
  getTenantModules: TenantModulesLoader;
  tiers: TierSource;
  /** The dashboard site, where relative media paths live. */
  dashboardBase: string;
  checking: boolean;
  checkNow(silent?: boolean): void;
  /** false outside the desktop application: the settings then open over the main window. */
  openSettingsWindow(): Promise<boolean>;
};

export const FrameDepsContext = createContext<FrameDeps | null>(null);

export function useFrameDeps(): FrameDeps {
  const deps = useContext(FrameDepsContext);
  if (!deps) throw new Error("useFrameDeps fora do AppShell");
  return deps;
}
