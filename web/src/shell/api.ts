// The REST request layer: every call of the page to the business's API goes through apiRequest,
// which adds the session's credentials, retries a read once, fails over between the API tiers,
// logs what went wrong and turns every failure into an ApiError whose message screens show as is.

import { routeText, trimDiagnosticText, type DiagnosticInput } from "./diagnostics";
import {
  abortedError,
  ApiError,
  isAbortLike,
  isRetryableError,
  joinTimeout,
  MAX_ANSWER_CHARS,
  nativeApiFetch,
  parseJsonText,
  putPresigned,
  readAnswerJson,
  type ApiFetchResult,
  type BadAnswer,
  type HttpFetch,
  type HttpResponse,
} from "./http";
import { createTierStore, type TierEvents } from "./tiers";
import { LocalFileError, type MultipartForm, type ProbeResult } from "../platform";
import { RELAY_SWITCH_KEY } from "../lib/storageKeys";

export { RELAY_SWITCH_KEY };
export const PROBE_INTERVAL_MS = 15_000;
export const READ_RETRY_DELAY_MS = 150;

export type ApiAuth = { token: string; tenantId: string | number };

export type ApiRequestOptions = {
  method?: string;
  body?: unknown;
  formData?: FormData | MultipartForm;
  auth?: boolean;
  signal?: AbortSignal;
  headers?: Record<string, string>;
  timeoutMs?: number;
};

export type { ProbeResult };

export const BAD_ANSWER_MESSAGE = "O servidor enviou uma resposta inválida.";
const BAD_ANSWER_TEXTS: Record<BadAnswer, string> = {
  "too-large": "com uma resposta grande demais para ler",
  "too-deep": "com um JSON aninhado fundo demais",
  "not-json": "com uma resposta que não é JSON",
};

const PROBE_CAUSES: Record<string, string> = {
  dns: "o nome do servidor não foi resolvido (DNS)",
  tls: "a conexão segura (TLS) foi recusada",
  recusada: "a porta recusou a conexão",
  "sem-rota": "a máquina estava sem rota para a internet",
  "conexao-cortada": "a conexão foi cortada no meio",
  timeout: "o servidor não respondeu a tempo",
  conexao: "não foi possível abrir a conexão",
};

/** What the layer needs from the desktop application; absent in a plain browser. */
export type DesktopDeps = {
  netProbe(args: { url: string; timeoutMs: number }): Promise<ProbeResult>;
  apiFetch(args: { method: string; url: string; headers: Record<string, string>; body?: string; timeoutMs: number }): Promise<ApiFetchResult>;
  events: TierEvents;
};

export type RequestLayerDeps = {
  /** The four tier base URLs, tier 1 first. */
  bases: readonly string[];
  httpFetch: HttpFetch;
  log: (entry: DiagnosticInput) => void;
  /** Local storage, read for the relay switch only. */
  storage?: Pick<Storage, "getItem">;
  desktop?: DesktopDeps;
  console?: Pick<Console, "error">;
};

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error ?? ""));

const sleep = (ms: number, signal?: AbortSignal) =>
  new Promise<void>((resolve) => {
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal?.addEventListener("abort", done);
  });

export type RequestLayer = ReturnType<typeof createRequestLayer>;

export function createRequestLayer(deps: RequestLayerDeps) {
  const { bases, httpFetch, log, desktop } = deps;
  const out = deps.console ?? console;
  const tiers = createTierStore({ bases, log, ...(desktop ? { events: desktop.events } : {}) });
  const mask = tiers.maskTierHosts;
  const tierOf = tiers.tierNumberOf;
  let auth: ApiAuth | null = null;
  let onUnauthorized: (() => void) | null = null;
  const probedAt = new Map<string, number>();

  const relayOn = () => {
    try {
      return deps.storage?.getItem(RELAY_SWITCH_KEY) === "on";
    } catch {
      return false;
    }
  };

  const probeAfterFailure = async (base: string) => {
    if (!desktop) return;
    const now = Date.now();
    const last = probedAt.get(base);
    if (last !== undefined && now - last < PROBE_INTERVAL_MS) return;
    probedAt.set(base, now);
    const n = tierOf(base);
    try {
      const probe = await desktop.netProbe({ url: `${base}/api/health`, timeoutMs: 10_000 });
      if (probe.ok) {
        log({
          tipo: "sondagem",
          severidade: "aviso",
          base,
          mensagem: `Logo após a falha, o tier ${n} respondeu normalmente em ${probe.elapsedMs} ms. A queda foi instantânea e passageira, não o servidor fora do ar.`,
        });
        return;
      }
      const chain = trimDiagnosticText(mask((probe.errorChain ?? []).join("\n  ↳ ")));
      log({
        tipo: "sondagem",
        severidade: "erro",
        base,
        mensagem: `Sondagem no tier ${n}: ${PROBE_CAUSES[probe.kind] ?? "a conexão falhou"}.`,
        ...(chain ? { resposta: chain } : {}),
        detalhe: `tipo: ${probe.kind} · ${probe.elapsedMs} ms`,
      });
    } catch {
      // The probe only explains a failure already reported; its own failure adds nothing.
    }
  };

  type Prepared = { method: string; path: string; headers: Record<string, string>; body?: BodyInit | MultipartForm; form: boolean };

  const attempt = async (base: string, req: Prepared, options: ApiRequestOptions): Promise<unknown> => {
    const { method, path, headers, body } = req;
    const signal = options.signal;
    const timeoutMs = options.timeoutMs ?? 60_000;
    const rota = routeText(method, path);
    const n = tierOf(base);
    const isRead = method === "GET" || method === "HEAD";
    const useRelay = desktop !== undefined && !req.form && relayOn();
    const url = base + path;

    let response: HttpResponse | undefined;
    for (let tries = 0; !response; tries++) {
      const timeout = joinTimeout(signal, timeoutMs);
      try {
        response = useRelay
          ? await nativeApiFetch(desktop.apiFetch, log, url, {
              method,
              headers,
              ...(typeof body === "string" ? { body } : {}),
              timeoutMs,
              signal: timeout.signal,
            })
          : await httpFetch(url, { method, headers, ...(body !== undefined ? { body } : {}), signal: timeout.signal });
        if (tries === 1) {
          log({
            tipo: "reconexao",
            severidade: "aviso",
            base,
            rota,
            mensagem: `Falha momentânea ao conectar no tier ${n}; deu certo na segunda tentativa, sem trocar de tier.`,
          });
        }
      } catch (error) {
        if (signal?.aborted) throw abortedError();
        // This computer's file, not the server, failed: no other tier would do better.
        if (error instanceof LocalFileError) throw new ApiError(error.message, 0, "local-file");
        if (timeout.timedOut()) {
          log({
            tipo: "conexao",
            severidade: "erro",
            base,
            rota,
            mensagem: `O tier ${n} não respondeu em ${Math.round(timeoutMs / 1000)}s.`,
          });
          throw new ApiError("A solicitação excedeu o tempo limite.", 0, "timeout");
        }
        if (isAbortLike(error)) throw abortedError();
        if (isRead && tries === 0) {
          await sleep(READ_RETRY_DELAY_MS, signal);
          if (signal?.aborted) throw abortedError();
          continue;
        }
        out.error(`[api] Falha de conexão em ${method} ${url}:`, error);
        const detalhe = trimDiagnosticText(mask(errorText(error)));
        log({
          tipo: "conexao",
          severidade: "erro",
          base,
          rota,
          mensagem: isRead ? `Sem resposta do tier ${n}, mesmo repetindo.` : `Sem resposta do tier ${n}.`,
          ...(detalhe ? { detalhe } : {}),
        });
        void probeAfterFailure(base);
        throw new ApiError("Falha de conexão com o servidor. Verifique sua internet.", 0, "network");
      } finally {
        timeout.release();
      }
    }

    let text: string;
    try {
      text = await response.text();
    } catch {
      // The answer broke off while its body was read: as good as no answer.
      if (signal?.aborted) throw abortedError();
      throw new ApiError("Falha de conexão com o servidor. Verifique sua internet.", 0, "network");
    }
    if (response.ok) {
      const read = readAnswerJson(text);
      if ("value" in read) return read.value;
      // A page of a proxy or a portal, a body cut short, or one too large or too deep to take:
      // no answer the caller can use, logged like a fault of the server.
      const resposta = trimDiagnosticText(mask(text.slice(0, 64 * 1024)));
      log({
        tipo: "http",
        severidade: "erro",
        base,
        rota,
        status: response.status,
        mensagem: `O tier ${n} respondeu ${response.status} ${BAD_ANSWER_TEXTS[read.bad]}.`,
        ...(resposta ? { resposta } : {}),
      });
      throw new ApiError(BAD_ANSWER_MESSAGE, response.status, "bad-answer");
    }
    const parsed = text.length > MAX_ANSWER_CHARS ? null : parseJsonText(text);

    const fields = (typeof parsed === "object" && parsed !== null ? parsed : {}) as Record<string, unknown>;
    const pick = (v: unknown) => (typeof v === "string" && v ? v : undefined);
    const message = pick(fields.message) ?? pick(fields.error) ?? `Erro ${response.status} ao chamar a API`;
    const status = response.status;
    if (status !== 401) {
      const resposta = trimDiagnosticText(mask(text.slice(0, 64 * 1024)));
      const detalhe = trimDiagnosticText(mask(response.statusText ?? ""));
      log({
        tipo: "http",
        severidade: status >= 500 ? "erro" : "aviso",
        base,
        rota,
        status,
        mensagem: message,
        ...(resposta ? { resposta } : {}),
        ...(detalhe ? { detalhe } : {}),
      });
    } else if (options.auth !== false) {
      onUnauthorized?.();
    }
    throw new ApiError(message, status, fields.code ?? undefined);
  };

  /** The parsed JSON answer of path (null when empty); throws ApiError, also for an answer that is not JSON. */
  const apiRequest = async <T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<T> => {
    const method = options.method ?? "GET";
    const headers: Record<string, string> = { Accept: "application/json" };
    if (options.auth !== false && auth) {
      headers.Authorization = `Bearer ${auth.token}`;
      headers["X-Tenant-Id"] = String(auth.tenantId);
    }
    let body: BodyInit | MultipartForm | undefined;
    if (options.formData) {
      // The transport sets the multipart content type with its boundary.
      body = options.formData;
    } else if (options.body !== undefined) {
      headers["Content-Type"] = "application/json";
      body = JSON.stringify(options.body);
    }
    // Header names are case-insensitive: a caller's "content-type" replaces ours, not joins it.
    for (const [name, value] of Object.entries(options.headers ?? {})) {
      for (const own of Object.keys(headers)) if (own.toLowerCase() === name.toLowerCase()) delete headers[own];
      headers[name] = value;
    }
    const prepared: Prepared = { method, path, headers, form: options.formData !== undefined, ...(body !== undefined ? { body } : {}) };
    return (await tiers.withTierFailover((base) => attempt(base, prepared, options), isRetryableError)) as T;
  };

  return {
    apiRequest,
    putPresigned: (url: string, body: BodyInit, contentType: string, signal?: AbortSignal, timeoutMs?: number) =>
      putPresigned(httpFetch, url, body, contentType, signal, timeoutMs),
    httpFetch,
    setApiAuth: (value: ApiAuth | null | undefined) => void (auth = value ?? null),
    getApiAuth: () => auth,
    setUnauthorizedHandler: (handler: (() => void) | null | undefined) => void (onUnauthorized = handler ?? null),
    getTierState: tiers.getTierState,
    subscribeTierState: tiers.subscribeTierState,
    returnToPrimaryTier: tiers.returnToPrimaryTier,
    switchTier: tiers.switchTier,
    withTierFailover: tiers.withTierFailover,
    connectTierEvents: tiers.connectEvents,
    tierNumberOf: tierOf,
    maskTierHosts: mask,
  };
}
