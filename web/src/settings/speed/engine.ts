// The upload speed test: latency to the speed-test service, a warm-up, then six streams posting
// one random 8 MiB payload over and over until a deadline, with a sampler beside them.
//
// How the rate is counted: a POST's progress cannot be seen from the page, only its end. Counting
// a whole POST at its end (as if all its bytes went at that instant) rates a slow link absurdly
// high: six streams finish almost together, a moment after the measuring start. So each finished
// POST is spread evenly over its own start-to-end time, and only the share that falls inside the
// measured window counts. A POST that the service answers with a status other than 2xx failed;
// its bytes were not taken.

import type { HttpFetch } from "../../shell";
import { abortableSleep } from "../sleep";

export const STREAMS = 6;
export const WARMUP_BYTES = 1 << 20;
export const PAYLOAD_BYTES = 8 << 20;
export const RAMP_MS = 1_200;
export const DEADLINE_MS = 10_200;
export const SAMPLE_MS = 400;
export const LATENCY_PROBES = 4;
export const RETRY_GAP_MS = 200;
const RANDOM_PIECE = 65_536;

export type SpeedPhase = "latency" | "warmup" | "upload";
export type SpeedProgress = {
  ratio: number;
  instant: number;
  avg: number;
  samples: number[];
  phase: SpeedPhase;
  /** Known once the latency probes are done (null when none answered). */
  latencyMs?: number | null;
};
export type SpeedTestResult = { mbps: number; peakMbps: number; latencyMs: number | null; samples: number[] };

export type SpeedClock = {
  now(): number;
  sleep(ms: number, signal?: AbortSignal): Promise<void>;
};

export type SpeedTestDeps = {
  httpFetch: HttpFetch;
  /** The speed-test service, without a trailing slash. */
  base: string;
  clock?: SpeedClock;
  random?: (length: number) => Uint8Array;
};

export const realClock: SpeedClock = { now: () => performance.now(), sleep: abortableSleep };

/** A payload from the page's cryptographic random source, filled in 64 KiB pieces. */
export function randomPayload(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  for (let at = 0; at < length; at += RANDOM_PIECE) crypto.getRandomValues(bytes.subarray(at, Math.min(length, at + RANDOM_PIECE)));
  return bytes;
}

export const mbpsOf = (bytes: number, ms: number) => (ms > 0 ? (bytes * 8) / (ms / 1000) / 1_000_000 : 0);

export const abortError = () => new DOMException("Teste cancelado.", "AbortError");

const messageOf = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : "");

/** One finished POST: its bytes went out between start and end. */
export type Transfer = { start: number; end: number; bytes: number };

/** The bytes of the transfers that fall inside [from, to], each spread evenly over its own time. */
export function bytesWithin(transfers: readonly Transfer[], from: number, to: number): number {
  let sum = 0;
  for (const t of transfers) {
    const lo = Math.max(from, t.start);
    const hi = Math.min(to, t.end);
    if (t.end <= t.start) {
      if (t.end >= from && t.end <= to) sum += t.bytes;
    } else if (hi > lo) sum += (t.bytes * (hi - lo)) / (t.end - t.start);
  }
  return sum;
}

/** Interval rates (Mbps) from t0, every SAMPLE_MS up to `until`; only positive ones are kept. */
export function sampleSeries(transfers: readonly Transfer[], t0: number, until: number): number[] {
  const samples: number[] = [];
  for (let from = t0; from + SAMPLE_MS <= until + 1e-9; from += SAMPLE_MS) {
    const rate = mbpsOf(bytesWithin(transfers, from, from + SAMPLE_MS), SAMPLE_MS);
    if (rate > 0) samples.push(rate);
  }
  return samples;
}

async function timedGet(deps: SpeedTestDeps, clock: SpeedClock, signal: AbortSignal): Promise<number | null> {
  const start = clock.now();
  try {
    const response = await deps.httpFetch(`${deps.base}/__down?bytes=0`, { method: "GET", headers: {}, signal });
    const ms = clock.now() - start;
    await response.text().catch(() => "");
    return response.ok ? ms : null;
  } catch {
    return null;
  }
}

/** The smallest time of up to four GETs of the latency endpoint; null when none answered. */
export async function measureLatency(deps: SpeedTestDeps, signal: AbortSignal): Promise<number | null> {
  const clock = deps.clock ?? realClock;
  let best: number | null = null;
  for (let i = 0; i < LATENCY_PROBES && !signal.aborted; i++) {
    const ms = await timedGet(deps, clock, signal);
    if (ms !== null && (best === null || ms < best)) best = ms;
  }
  return best === null ? null : Math.round(best);
}

async function post(deps: SpeedTestDeps, payload: Uint8Array, signal: AbortSignal): Promise<void> {
  const response = await deps.httpFetch(`${deps.base}/__up`, {
    method: "POST",
    headers: { "Content-Type": "application/octet-stream" },
    body: payload as BodyInit,
    signal,
  });
  await response.text().catch(() => "");
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
}

export async function runUploadSpeedTest(
  deps: SpeedTestDeps,
  onProgress: (progress: SpeedProgress) => void,
  signal: AbortSignal,
): Promise<SpeedTestResult> {
  const clock = deps.clock ?? realClock;
  const random = deps.random ?? randomPayload;

  onProgress({ ratio: 0, instant: 0, avg: 0, samples: [], phase: "latency" });
  const latencyMs = await measureLatency(deps, signal);
  if (signal.aborted) throw abortError();

  const warmup = random(WARMUP_BYTES);
  const payload = random(PAYLOAD_BYTES);

  onProgress({ ratio: 0.04, instant: 0, avg: 0, samples: [], phase: "warmup", latencyMs });
  await Promise.all(Array.from({ length: STREAMS }, () => post(deps, warmup, signal).catch(() => {})));
  if (signal.aborted) throw abortError();

  const t0 = clock.now();
  const windowStart = t0 + RAMP_MS;
  const deadline = t0 + DEADLINE_MS;
  const transfers: Transfer[] = [];
  // Start times of the POSTs under way, by stream.
  const inFlight = new Map<number, number>();
  let lastError: unknown = null;
  let running = true;

  // What is known at a moment: the bytes of finished POSTs, up to the start of the oldest POST
  // still under way (whose bytes, still unknown, could fall anywhere after it).
  const knownUntil = (now: number) => Math.min(now, ...inFlight.values());
  const countedRate = (until: number) => (until > windowStart ? mbpsOf(bytesWithin(transfers, windowStart, until), until - windowStart) : 0);

  const stream = async (_: unknown, id: number) => {
    while (running && !signal.aborted && clock.now() < deadline) {
      const start = clock.now();
      inFlight.set(id, start);
      let failed = false;
      try {
        await post(deps, payload, signal);
        transfers.push({ start, end: clock.now(), bytes: PAYLOAD_BYTES });
      } catch (error) {
        // A stop abandons the POST under way: its bytes are not counted.
        if (signal.aborted) return;
        lastError = error;
        failed = true;
      } finally {
        inFlight.delete(id);
      }
      if (failed) await clock.sleep(RETRY_GAP_MS, signal);
    }
  };

  // Stops the sampler's wait as soon as the streams are done.
  const samplerStop = new AbortController();
  const onAbort = () => samplerStop.abort();
  signal.addEventListener("abort", onAbort, { once: true });
  const sampler = async () => {
    while (running && !signal.aborted) {
      await clock.sleep(SAMPLE_MS, samplerStop.signal);
      if (!running || signal.aborted) return;
      const now = clock.now();
      const known = knownUntil(now);
      const samples = sampleSeries(transfers, t0, known);
      const instant = samples.at(-1) ?? 0;
      const avg = countedRate(known) || instant;
      const ratio = 0.08 + Math.min(0.92, ((now - t0) / DEADLINE_MS) * 0.92);
      onProgress({ ratio, instant, avg, samples, phase: "upload", latencyMs });
    }
  };

  const sampling = sampler();
  await Promise.all(Array.from({ length: STREAMS }, stream));
  // The measured time ends with the last stream, not with the sampler's next tick.
  const end = clock.now();
  running = false;
  samplerStop.abort();
  signal.removeEventListener("abort", onAbort);
  await sampling;

  const samples = sampleSeries(transfers, t0, end);
  const counted = countedRate(end);
  const rate = counted > 0 ? counted : samples.length ? Math.max(...samples) : 0;
  if (!(rate > 0)) {
    if (signal.aborted) throw abortError();
    const message = messageOf(lastError);
    throw new Error(lastError !== null ? `Não foi possível medir a velocidade: ${message}` : "Não foi possível medir a velocidade. Verifique a conexão.");
  }
  const peakMbps = samples.length ? Math.max(...samples) : rate;
  onProgress({ ratio: 1, instant: samples.at(-1) ?? rate, avg: rate, samples, phase: "upload", latencyMs });
  return { mbps: rate, peakMbps, latencyMs, samples };
}
