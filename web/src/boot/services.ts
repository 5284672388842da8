// Builds the one services object of a window, once, before the first render: the platform adapter
// over the window's host, the typed page configuration, storage, the request layer with the
// diagnostics log, the theme, the app events and the window operations. This module and
// platform/ are the only code that reads the bridge's globals.

import { createPlatform, pageHost, type NativeHost } from "../platform";
import { createAppEventOps } from "../shell/events";
import { apiTierBases, createWindowRequestLayer } from "../shell/requestLayer";
import type { PageConfig, Services } from "../shell/services";
import { createTheme } from "../shell/theme";
import { createWindowOps } from "../shell/windows";
import type { HttpFetch } from "../shell/http";
import { viewUrl } from "./viewParams";

const text = (value: unknown) => (typeof value === "string" ? value : "");
const texts = (value: unknown) => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

export function pageConfigOf(config: Readonly<Record<string, unknown>>): PageConfig {
  return {
    profile: text(config.profile),
    apiTierBases: apiTierBases(config),
    dashboard: text(config.dashboard),
    streamingApi: text(config.streamingApi),
    cdn: text(config.cdn),
    speedTest: text(config.speedTest),
    webDomains: texts(config.webDomains),
    objectStorage: text(config.objectStorage),
    cdnProvider: text(config.cdnProvider),
  };
}

/** What a window offers besides its host; tests pass their own. */
export type ServicesEnv = {
  local?: Storage | undefined;
  session?: Storage | undefined;
  matchMedia?: ((query: string) => MediaQueryList) | undefined;
  root?: HTMLElement;
  openTab?: (url: string) => void;
  httpFetch?: HttpFetch;
};

const storageOf = (pick: () => Storage): Storage | undefined => {
  try {
    return pick();
  } catch {
    // A page whose storage is refused still runs, without what it would have kept.
    return undefined;
  }
};

/** The page's own environment, read from its window. */
export function pageEnv(): ServicesEnv {
  return {
    local: storageOf(() => window.localStorage),
    session: storageOf(() => window.sessionStorage),
    matchMedia: typeof window.matchMedia === "function" ? (q) => window.matchMedia(q) : undefined,
    root: document.documentElement,
    openTab: (url) => void window.open(url, "_blank", "noopener"),
  };
}

export function createServices(host: NativeHost | undefined, env: ServicesEnv = {}): Services {
  const platform = createPlatform(host);
  const { layer, diagnostics } = createWindowRequestLayer({
    platform,
    storage: env.local,
    ...(env.httpFetch ? { httpFetch: env.httpFetch } : {}),
  });
  const events = createAppEventOps(platform.appEvents);
  return {
    platform,
    config: pageConfigOf(platform.config),
    api: layer,
    diagnostics,
    storage: { local: env.local, session: env.session },
    windowLabel: platform.label,
    theme: createTheme({ storage: env.local, matchMedia: env.matchMedia, root: env.root ?? document.documentElement }),
    events,
    windows: createWindowOps({ platform, events, storage: env.local, viewUrl,
      ...(env.openTab ? { openTab: env.openTab } : {}) }),
  };
}

/** The services of this page's own window. */
export const createPageServices = (): Services => createServices(pageHost(), pageEnv());
