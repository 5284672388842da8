// What the main frame (app/frame) takes from the rest of the shell: the session, the request
// layer's tier state, the updater, the openers and the window helpers. AppShell builds it from the
// window's providers; tests hand their own. Also what the frame hands each section's screen.

import { createContext, useContext } from "react";
import type { FrameUser } from "./user";

/** The tenant's modules, asked once (the shared tenant-modules query). */
export type TenantModulesLoader = () => Promise<Record<string, unknown> | null | undefined>;

/** What the frame hands the screen of a section. */
export type SectionScreenProps = {
  /** The selections workspace hands a selection over to the production line. */
  onAbrirEsteira?: (selecaoId: number) => void;
  /** The selection the production line opens with. */
  initialSelecaoId?: number | null;
};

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
