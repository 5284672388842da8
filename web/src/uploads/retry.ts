// Retries of an upload step with exponential back-off, and the presigned variant upload.

import { abortedError, ApiError, isAbortError } from "../shell";

const RETRYABLE = new Set([0, 408, 429, 500, 502, 503, 504]);
const ATTEMPTS = 5;

export function isUploadRetryable(error: unknown): boolean {
  // A local file that could not be sent would fail the same way again.
  return error instanceof ApiError && !isAbortError(error) && RETRYABLE.has(error.status) && error.code !== "local-file";
}

export type RetryDeps = {
  random?: () => number;
  sleep?: (ms: number, signal?: AbortSignal) => Promise<void>;
};

/** The wait before retry n (1 to 4): min(8000, 600·2^(n−1))·(0.7 + 0.6·r) ms. */
export function backoffMs(n: number, r: number): number {
  return Math.round(Math.min(8000, 600 * 2 ** (n - 1)) * (0.7 + 0.6 * r));
}

function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(abortedError());
    const onAbort = () => {
      clearTimeout(timer);
      reject(abortedError());
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener("abort", onAbort);
      resolve();
    }, ms);
    signal?.addEventListener("abort", onAbort, { once: true });
  });
}

export async function withRetry<T>(
  op: () => Promise<T>,
  onRetry?: (n: number) => void,
  signal?: AbortSignal,
  deps: RetryDeps = {},
): Promise<T> {
  const random = deps.random ?? Math.random;
  const wait = deps.sleep ?? sleep;
  for (let attempt = 1; ; attempt++) {
    try {
      return await op();
    } catch (error) {
      if (signal?.aborted) throw abortedError();
      if (!isUploadRetryable(error) || attempt >= ATTEMPTS) throw error;
      onRetry?.(attempt);
      await wait(backoffMs(attempt, random()), signal);
      if (signal?.aborted) throw abortedError();
    }
  }
}

export type Presigned = { urls: Record<string, string | undefined>; s3Keys: Record<string, string> };
export type Variant = { key: string; blob: Blob };
export type PutPresigned = (url: string, body: BodyInit, contentType: string, signal?: AbortSignal) => Promise<unknown>;

/** Presign, put every variant in parallel, confirm; a 403 on a put re-presigns once. */
export async function uploadVariants<C>(
  presign: () => Promise<Presigned>,
  variants: readonly Variant[],
  confirm: (s3Keys: Presigned["s3Keys"]) => Promise<C>,
  putPresigned: PutPresigned,
  onRetry?: (n: number) => void,
  signal?: AbortSignal,
  deps: RetryDeps = {},
): Promise<C> {
  for (let pass = 1; ; pass++) {
    const answer = await withRetry(presign, onRetry, signal, deps);
    try {
      await Promise.all(
        variants.map((v) => {
          const url = answer.urls[v.key];
          if (!url) throw new ApiError(`URL de upload ausente para ${v.key}`, 0, "missing-url");
          return withRetry(() => putPresigned(url, v.blob, "image/jpeg", signal), onRetry, signal, deps);
        }),
      );
    } catch (error) {
      if (error instanceof ApiError && error.status === 403 && pass === 1 && !signal?.aborted) {
        onRetry?.(1);
        continue;
      }
      throw error;
    }
    return withRetry(() => confirm(answer.s3Keys), onRetry, signal, deps);
  }
}
