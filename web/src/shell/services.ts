// The window's one services object: built once per window before the first render
// (boot/services.ts) and handed down by ServicesProvider. Screens and modules take what they need
// from useServices(), so tests can build windows side by side over fake hosts.

import { createContext, createElement, useContext, type ReactNode } from "react";
import type { Platform } from "../platform";
import type { RequestLayer } from "./api";
import type { DiagnosticsLog } from "./diagnostics";
import type { AppEventOps } from "./events";
import type { ThemeOps } from "./theme";
import type { WindowOps } from "./windows";

/** The page configuration of the deploy profile, typed (empty texts in a plain browser). */
export type PageConfig = {
  profile: string;
  /** The four tier base URLs, tier 1 first, without trailing slashes. */
  apiTierBases: string[];
  dashboard: string;
  streamingApi: string;
  cdn: string;
  speedTest: string;
  webDomains: string[];
  objectStorage: string;
  cdnProvider: string;
};

export type Services = {
  platform: Platform;
  config: PageConfig;
  api: RequestLayer;
  diagnostics: DiagnosticsLog;
  storage: { local: Storage | undefined; session: Storage | undefined };
  windowLabel: string;
  theme: ThemeOps;
  events: AppEventOps;
  windows: WindowOps;
};

const ServicesContext = createContext<Services | null>(null);

export function ServicesProvider({ services, children }: { services: Services; children?: ReactNode }) {
  return createElement(ServicesContext.Provider, { value: services }, children);
}

export function useServices(): Services {
  const services = useContext(ServicesContext);
  if (!services) throw new Error("useServices outside ServicesProvider");
  return services;
}
