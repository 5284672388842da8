// Wires the request layer and the diagnostics log of one window to the platform: the tier bases
// of the page configuration, local storage, the native commands and the window events. Boot
// creates it once per window.

import { emit, httpFetch as platformFetch, invoke, isDesktopApp, listen, pageConfig, windowLabel } from "../platform";
import { createRequestLayer, type ProbeResult } from "./api";
import { createDiagnosticsLog } from "./diagnostics";
import type { ApiFetchResult, HttpFetch } from "./http";

/** The four tier base URLs of the page configuration, without trailing slashes. */
export function apiTierBases(config: Readonly<Record<string, unknown>>): string[] {
  const list = Array.isArray(config.apiTierBases) ? config.apiTierBases : [];
  return list.filter((b): b is string => typeof b === "string" && b !== "").map((b) => b.replace(/\/+$/, ""));
}

function localStorageOrUndefined(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

// httpFetch is the fetch requests (presigned PUTs included) leave through: the HTTP plugin's in
// the desktop application, the browser's elsewhere.
export function createWindowRequestLayer(httpFetch: HttpFetch = platformFetch) {
  const storage = localStorageOrUndefined();
  const diagnostics = createDiagnosticsLog(storage);
  const layer = createRequestLayer({
    bases: apiTierBases(pageConfig()),
    httpFetch,
    log: diagnostics.logDiagnostic,
    ...(storage ? { storage } : {}),
    ...(isDesktopApp()
      ? {
          desktop: {
            netProbe: (args) => invoke("net_probe", args) as Promise<ProbeResult>,
            apiFetch: (args) => invoke("api_fetch", args) as Promise<ApiFetchResult>,
            events: {
              emit,
              listen: (event, handler) => listen(event, handler),
              label: windowLabel(),
            },
          },
        }
      : {}),
  });
  // The window follows the other windows' tier moves for as long as its page lives.
  if (isDesktopApp()) layer.connectTierEvents().catch(() => {});
  return { ...layer, ...diagnostics };
}
