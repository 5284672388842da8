// The application shell: the REST request layer with its API tiers, and the diagnostics log.
export {
  createRequestLayer,
  PROBE_INTERVAL_MS,
  READ_RETRY_DELAY_MS,
  RELAY_SWITCH_KEY,
  type ApiAuth,
  type ApiRequestOptions,
  type DesktopDeps,
  type ProbeResult,
  type RequestLayer,
  type RequestLayerDeps,
} from "./api";
export {
  createDiagnosticsLog,
  DIAGNOSTICS_KEY,
  routeText,
  trimDiagnosticText,
  type DiagnosticEntry,
  type DiagnosticInput,
  type DiagnosticsLog,
  type Severity,
} from "./diagnostics";
export {
  abortedError,
  ApiError,
  browserFetch,
  isAbortError,
  isRetryableError,
  nativeApiFetch,
  putPresigned,
  type ApiFetchResult,
  type HttpFetch,
  type HttpRequest,
  type HttpResponse,
} from "./http";
export { apiTierBases, createWindowRequestLayer } from "./requestLayer";
export {
  maskTierHosts,
  TIER_CHANGED_EVENT,
  TIER_FORCE_PRIMARY_EVENT,
  TIER_RETURN_MS,
  tierNumberOf,
  type TierState,
} from "./tiers";
