// The transport under the request layer: the error type every failure becomes, the fetch that
// carries requests, the time-out joined to a caller's abort signal, the presigned PUT and the
// native relay.

import { browserInit, type ApiFetchResult, type MultipartForm } from "../platform";
import type { DiagnosticInput } from "./diagnostics";

export class ApiError extends Error {
  override readonly name = "ApiError";
  readonly status: number;
  /**
   * "aborted", "timeout", "network", "local-file", "bad-answer" (a 2xx answer that is not the JSON a
   * route gives), or the server's own `code` value as its body had it.
   */
  readonly code?: unknown;

  constructor(message: string, status: number, code?: unknown) {
    super(message);
    this.status = status;
    if (code !== undefined) this.code = code;
  }
}

export const abortedError = () => new ApiError("Envio cancelado", 0, "aborted");

export const isAbortError = (error: unknown): boolean => error instanceof ApiError && error.code === "aborted";

/** Failures worth sending to the next tier: no answer at all, or a gateway that has none. */
export function isRetryableError(error: unknown): boolean {
  if (!(error instanceof ApiError)) return false;
  return error.code === "network" || error.code === "timeout" || [502, 503, 504].includes(error.status);
}

export type HttpRequest = {
  method: string;
  headers: Record<string, string>;
  body?: BodyInit | MultipartForm;
  signal: AbortSignal;
};

/** The part of a fetch Response that the layer reads. */
export type HttpResponse = { ok: boolean; status: number; statusText: string; text(): Promise<string> };

/**
 * The page's fetch: in the desktop application the HTTP plugin's (requests leave through the native
 * client under the request scope), in a plain browser the browser's own.
 */
export type HttpFetch = (url: string, request: HttpRequest) => Promise<HttpResponse>;

export const browserFetch: HttpFetch = (url, request) => fetch(url, browserInit(request));

/** A name-"AbortError" failure from anywhere: the browser's fetch, the plugin or the relay. */
export const isAbortLike = (error: unknown) =>
  isAbortError(error) || (typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError");

export type JoinedTimeout = { signal: AbortSignal; timedOut(): boolean; release(): void };

/**
 * One controller aborted by the caller's signal (at once when it already is) or by a timer after
 * timeoutMs. release() removes the timer and the listener; call it after every try.
 */
export function joinTimeout(callerSignal: AbortSignal | undefined, timeoutMs: number): JoinedTimeout {
  const controller = new AbortController();
  let expired = false;
  const onAbort = () => controller.abort();
  if (callerSignal?.aborted) controller.abort();
  else callerSignal?.addEventListener("abort", onAbort);
  const timer = setTimeout(() => {
    expired = true;
    controller.abort();
  }, timeoutMs);
  return {
    signal: controller.signal,
    timedOut: () => expired,
    release() {
      clearTimeout(timer);
      callerSignal?.removeEventListener("abort", onAbort);
    },
  };
}

/** The plain PUT of a file to a presigned object-storage URL: no credentials, no tiers, no log. */
export async function putPresigned(
  httpFetch: HttpFetch,
  url: string,
  body: BodyInit,
  contentType: string,
  signal?: AbortSignal,
  timeoutMs = 900_000,
): Promise<void> {
  const timeout = joinTimeout(signal, timeoutMs);
  let response: HttpResponse;
  try {
    response = await httpFetch(url, { method: "PUT", headers: { "Content-Type": contentType }, body, signal: timeout.signal });
  } catch (error) {
    if (signal?.aborted) throw abortedError();
    if (timeout.timedOut()) throw new ApiError("O envio excedeu o tempo limite.", 0, "timeout");
    if (isAbortLike(error)) throw abortedError();
    // The URL carries its signature: it stays out of the message.
    throw new ApiError("Falha de conexão ao enviar arquivo.", 0);
  } finally {
    timeout.release();
  }
  if (!response.ok) throw new ApiError(`Falha no upload (${response.status})`, response.status);
}

export type { ApiFetchResult };

export type RelayRequest = {
  method: string;
  headers: Record<string, string>;
  body?: string;
  timeoutMs: number;
  signal?: AbortSignal;
};

const relayAborted = () => Object.assign(new Error("Requisição cancelada"), { name: "AbortError" });

/**
 * Sends a request through the native relay command. An abort stops waiting for it at once; the
 * native request itself runs to its end.
 */
export async function nativeApiFetch(
  callApiFetch: (args: { method: string; url: string; headers: Record<string, string>; body?: string; timeoutMs: number }) => Promise<ApiFetchResult>,
  log: (entry: DiagnosticInput) => void,
  url: string,
  request: RelayRequest,
): Promise<HttpResponse> {
  const { method, headers, body, timeoutMs, signal } = request;
  if (signal?.aborted) throw relayAborted();
  const call = callApiFetch({ method, url, headers, ...(body !== undefined ? { body } : {}), timeoutMs });
  let stop = () => {};
  const aborted = new Promise<never>((_, reject) => {
    const onAbort = () => reject(relayAborted());
    signal?.addEventListener("abort", onAbort);
    stop = () => signal?.removeEventListener("abort", onAbort);
  });
  let answer: ApiFetchResult;
  try {
    answer = await Promise.race([call, aborted]);
  } finally {
    stop();
  }
  if (answer.status === 400 && /header or cookie too large/i.test(answer.body)) {
    const kb = (answer.headerBytes / 1024).toFixed(1);
    log({
      tipo: "http",
      severidade: "erro",
      status: 400,
      mensagem: `O servidor recusou a requisição por cabeçalho grande demais: ${kb} KB. O token de acesso carrega a lista de permissões do usuário, e em HTTP/1.1 ele viaja sem compressão.`,
      detalhe: `headers: ${answer.headerBytes} bytes`,
    });
  }
  return {
    ok: answer.status >= 200 && answer.status <= 299,
    status: answer.status,
    statusText: "",
    text: async () => answer.body,
  };
}

/** An answer's text as JSON: null when it is empty or is not JSON. */
export function parseJsonText(text: string): unknown {
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** The largest answer body that is parsed (in UTF-16 units): far above any answer of the API. */
export const MAX_ANSWER_CHARS = 32 * 1024 * 1024;
/** Deeper than any answer of the API; walking a value past it could exhaust the stack. */
export const MAX_ANSWER_DEPTH = 256;

/** Why an answer's text is not the JSON a route gives, or undefined when it is. */
export type BadAnswer = "too-large" | "too-deep" | "not-json";

/** Whether the arrays and objects of a JSON text nest deeper than limit, strings left aside. */
export function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++;
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return true;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return false;
}

/**
 * A successful answer's text as JSON: null for an empty (or blank) body, else the value, or why it
 * is not JSON the layer may hand on. The size is checked before anything reads the text.
 */
export function readAnswerJson(text: string): { value: unknown } | { bad: BadAnswer } {
  if (text.length > MAX_ANSWER_CHARS) return { bad: "too-large" };
  if (!text.trim()) return { value: null };
  if (nestsDeeperThan(text, MAX_ANSWER_DEPTH)) return { bad: "too-deep" };
  try {
    return { value: JSON.parse(text) as unknown };
  } catch {
    return { bad: "not-json" };
  }
}
