// The tier tests of the diagnostics tab: one health probe per API tier, all four at once, and the
// response measurement of fifteen passes. Each writes one "teste" entry to the diagnostics log.

import { abortableSleep } from "../sleep";
import { trimDiagnosticText, type DiagnosticInput, type HttpFetch, type Severity } from "../../shell";

export const PROBE_TIMEOUT_MS = 8_000;
export const MEASURE_PASSES = 15;
export const PASS_GAP_MS = 400;

export type TierProbeResult = {
  tier: number;
  base: string;
  ok: boolean;
  latenciaMs: number | null;
  status?: number;
  resposta?: string;
  detalhe: string;
};

export type ResponseRound = { rodada: number; latencias: (number | null)[] };

export type TierTestDeps = {
  bases: readonly string[];
  httpFetch: HttpFetch;
  log: (entry: DiagnosticInput) => void;
  /** Hides the tier hosts in texts that go to the log. */
  mask: (text: string) => string;
  now?: () => number;
  sleep?: (ms: number, signal?: AbortSignal) => Promise<void>;
};

const errorText = (error: unknown) => {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : String(error ?? "");
};


/** GET {base}/api/health without credentials, given up after 8 s; never throws. */
export async function probeTier(
  httpFetch: HttpFetch,
  base: string,
  tier: number,
  options: { now?: () => number; signal?: AbortSignal } = {},
): Promise<TierProbeResult> {
  const now = options.now ?? (() => performance.now());
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, PROBE_TIMEOUT_MS);
  const onAbort = () => controller.abort();
  options.signal?.addEventListener("abort", onAbort, { once: true });
  const start = now();
  try {
    const response = await httpFetch(`${base}/api/health`, { method: "GET", headers: {}, signal: controller.signal });
    const ms = Math.round(now() - start);
    const text = await response.text().catch(() => "");
    const resposta = trimDiagnosticText(text);
    const result: TierProbeResult = {
      tier,
      base,
      ok: response.ok,
      latenciaMs: ms,
      status: response.status,
      detalhe: response.ok ? `Respondeu em ${ms} ms` : `Respondeu ${response.status} em ${ms} ms`,
    };
    if (resposta) result.resposta = resposta;
    return result;
  } catch (error) {
    const result: TierProbeResult = {
      tier,
      base,
      ok: false,
      latenciaMs: null,
      detalhe: timedOut ? `Não respondeu em ${PROBE_TIMEOUT_MS / 1000}s` : "Sem conexão",
    };
    const message = errorText(error);
    if (message) result.resposta = message;
    return result;
  } finally {
    clearTimeout(timer);
    options.signal?.removeEventListener("abort", onAbort);
  }
}

const probeAll = (deps: TierTestDeps, signal?: AbortSignal) =>
  Promise.all(deps.bases.map((base, i) => probeTier(deps.httpFetch, base, i + 1, { ...(deps.now ? { now: deps.now } : {}), ...(signal ? { signal } : {}) })));

/** Probes the four tiers at once and logs the outcome; the results in tier order. */
export async function testApiTiers(deps: TierTestDeps, signal?: AbortSignal): Promise<TierProbeResult[]> {
  const results = await probeAll(deps, signal);
  const okCount = results.filter((r) => r.ok).length;
  const severidade: Severity = okCount === results.length ? "ok" : okCount > 0 ? "aviso" : "erro";
  const parts = results.map((r) => (r.ok ? `tier ${r.tier} ok (${r.latenciaMs} ms)` : `tier ${r.tier} fora`));
  const blocks = results.map((r) => `tier ${r.tier}: ${r.detalhe}${r.resposta ? `\n${r.resposta}` : ""}`);
  const resposta = trimDiagnosticText(deps.mask(blocks.join("\n\n")));
  deps.log({
    tipo: "teste",
    severidade,
    mensagem: `Teste manual: ${parts.join(", ")}.`,
    ...(resposta ? { resposta } : {}),
  });
  return results;
}

/** Fifteen passes over the four tiers, 400 ms apart; each pass goes to onRound as it ends. */
export async function measureTierResponse(
  deps: TierTestDeps,
  onRound?: (round: ResponseRound) => void,
  passes = MEASURE_PASSES,
  signal?: AbortSignal,
): Promise<ResponseRound[]> {
  const sleep = deps.sleep ?? abortableSleep;
  const rounds: ResponseRound[] = [];
  for (let k = 1; k <= passes && !signal?.aborted; k++) {
    const results = await probeAll(deps, signal);
    const round = { rodada: k, latencias: results.map((r) => (r.ok ? r.latenciaMs : null)) };
    rounds.push(round);
    onRound?.(round);
    if (k < passes) await sleep(PASS_GAP_MS, signal);
  }
  const count = rounds.length;
  const anyNull = rounds.some((r) => r.latencias.some((v) => v === null));
  const parts = deps.bases.map((_, i) => {
    const values = rounds.map((r) => r.latencias[i]).filter((v): v is number => typeof v === "number");
    const failures = count - values.length;
    if (!values.length) return `tier ${i + 1} sem resposta em ${count} testes`;
    const avg = Math.round(values.reduce((a, b) => a + b, 0) / values.length);
    return `tier ${i + 1} média ${avg} ms${failures > 0 ? `, ${failures} falha(s)` : ""}`;
  });
  deps.log({
    tipo: "teste",
    severidade: anyNull ? "aviso" : "ok",
    mensagem: `Teste de resposta (${count} rodadas): ${parts.join(", ")}.`,
  });
  return rounds;
}

/** "há 12s", "há 5min", "há 3h", "há 2d" since the given time. */
export function timeAgo(at: number, now = Date.now()): string {
  const ms = Math.max(0, now - at);
  if (ms < 60_000) return `há ${Math.max(0, Math.round(ms / 1000))}s`;
  if (ms < 3_600_000) return `há ${Math.floor(ms / 60_000)}min`;
  if (ms < 86_400_000) return `há ${Math.floor(ms / 3_600_000)}h`;
  return `há ${Math.floor(ms / 86_400_000)}d`;
}
