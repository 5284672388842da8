// Wires the request layer and the diagnostics log of one window to its platform: the tier bases of
// the page configuration, local storage, the native commands and the window events. The services
// object builds it once per window.

import type { Platform } from "../platform";
import { createRequestLayer } from "./api";
import { createDiagnosticsLog } from "./diagnostics";
import type { HttpFetch } from "./http";

/** The four tier base URLs of the page configuration, without trailing slashes. */
export function apiTierBases(config: Readonly<Record<string, unknown>>): string[] {
  const list = Array.isArray(config.apiTierBases) ? config.apiTierBases : [];
  return list.filter((b): b is string => typeof b === "string" && b !== "").map((b) => b.replace(/\/+$/, ""));
}

export type WindowRequestLayerDeps = {
  platform: Platform;
  /** Local storage; undefined when the page may not use it. */
  storage: Storage | undefined;
  /** The fetch requests (presigned PUTs included) leave through; the platform's by default. */
  httpFetch?: HttpFetch;
};

export function createWindowRequestLayer({ platform, storage, httpFetch = platform.httpFetch }: WindowRequestLayerDeps) {
  const diagnostics = createDiagnosticsLog(storage);
  const layer = createRequestLayer({
    bases: apiTierBases(platform.config),
    httpFetch,
    log: diagnostics.logDiagnostic,
    ...(storage ? { storage } : {}),
    ...(platform.isDesktopApp
      ? {
          desktop: {
            netProbe: (args) => platform.invoke("net_probe", args),
            apiFetch: (args) => platform.invoke("api_fetch", args),
            events: {
              emit: (event, payload) => platform.events.emit(event, payload),
              listen: (event, handler) => platform.events.listen(event, handler),
              label: platform.label,
            },
          },
        }
      : {}),
  });
  // The window follows the other windows' tier moves for as long as its page lives.
  if (platform.isDesktopApp) layer.connectTierEvents().catch(() => {});
  return { layer, diagnostics };
}
