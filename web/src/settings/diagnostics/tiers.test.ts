import { afterEach, describe, expect, it, vi } from "vitest";
import type { DiagnosticEntry, DiagnosticInput, HttpFetch, HttpResponse } from "../../shell";
import { buildSupportReport, reportContext, reportSummary, reportText } from "./report";
import { measureTierResponse, testApiTiers, timeAgo, type TierTestDeps } from "./tiers";

const BASES = ["http://t1", "http://t2", "http://t3", "http://t4"];
const answer = (status: number, body = ""): HttpResponse => ({ ok: status >= 200 && status < 300, status, statusText: "", text: async () => body });

type Behaviour = "healthy" | "dead" | "slow" | "down503";

/** A fetch whose tiers behave as told; the clock moves 12 ms per answer. */
function tiersBehaving(behaviour: Record<string, Behaviour>) {
  let clock = 0;
  const seen: { url: string; headers: Record<string, string> }[] = [];
  const fetch: HttpFetch = (url, request) => {
    seen.push({ url, headers: request.headers });
    const base = url.replace("/api/health", "");
    switch (behaviour[base]) {
      case "dead":
        return Promise.reject(new TypeError("connection refused http://t2"));
      case "slow":
        return new Promise((_, reject) => request.signal.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))));
      case "down503":
        clock += 5;
        return Promise.resolve(answer(503, "  indisponível  "));
      default:
        clock += 12;
        return Promise.resolve(answer(200, '{"ok":true}'));
    }
  };
  const logged: DiagnosticInput[] = [];
  const deps: TierTestDeps = {
    bases: BASES,
    httpFetch: fetch,
    log: (e) => void logged.push(e),
    mask: (t) => t.replace(/http:\/\/t(\d)/g, "tier $1"),
    now: () => clock,
    sleep: async () => {},
  };
  return { deps, logged, seen };
}

afterEach(() => vi.useRealTimers());

describe("testApiTiers", () => {
  it("probes every tier without credentials and logs a dead, a slow and a failing tier", async () => {
    vi.useFakeTimers();
    const { deps, logged, seen } = tiersBehaving({ "http://t1": "healthy", "http://t2": "dead", "http://t3": "slow", "http://t4": "down503" });
    const running = testApiTiers(deps);
    await vi.advanceTimersByTimeAsync(8_000);
    const results = await running;

    expect(seen.map((s) => s.url)).toEqual(BASES.map((b) => `${b}/api/health`));
    expect(seen.every((s) => Object.keys(s.headers).length === 0)).toBe(true);
    const [t1, , , t4] = results;
    expect(results.map((r) => [r.ok, r.detalhe])).toEqual([
      [true, `Respondeu em ${t1!.latenciaMs} ms`],
      [false, "Sem conexão"],
      [false, "Não respondeu em 8s"],
      [false, `Respondeu 503 em ${t4!.latenciaMs} ms`],
    ]);
    expect(results.map((r) => r.latenciaMs === null)).toEqual([false, true, true, false]);
    expect(results[3]).toMatchObject({ status: 503, resposta: "indisponível" });
    expect(vi.getTimerCount()).toBe(0);
    expect(logged).toEqual([
      {
        tipo: "teste",
        severidade: "aviso",
        mensagem: `Teste manual: tier 1 ok (${t1!.latenciaMs} ms), tier 2 fora, tier 3 fora, tier 4 fora.`,
        resposta:
          `tier 1: Respondeu em ${t1!.latenciaMs} ms\n{"ok":true}\n\ntier 2: Sem conexão\nconnection refused tier 2\n\n` +
          `tier 3: Não respondeu em 8s\naborted\n\ntier 4: Respondeu 503 em ${t4!.latenciaMs} ms\nindisponível`,
      },
    ]);
  });

  it.each([
    ["healthy", "ok"],
    ["dead", "erro"],
  ] as const)("with every tier %s logs the severity %s", async (behaviour, severidade) => {
    const { deps, logged } = tiersBehaving(Object.fromEntries(BASES.map((b) => [b, behaviour])));
    await testApiTiers(deps);
    expect(logged[0]!.severidade).toBe(severidade);
  });
});

describe("measureTierResponse", () => {
  it("runs fifteen passes and logs means, failures and a tier that never answered", async () => {
    const { deps, logged } = tiersBehaving({ "http://t1": "healthy", "http://t2": "healthy", "http://t3": "dead", "http://t4": "healthy" });
    const sleeps: number[] = [];
    deps.sleep = async (ms) => void sleeps.push(ms);
    const passes: number[] = [];
    const rounds = await measureTierResponse(deps, (r) => passes.push(r.rodada));
    expect(passes).toEqual(Array.from({ length: 15 }, (_, i) => i + 1));
    expect(sleeps).toEqual(Array(14).fill(400));
    expect(rounds.every((r) => r.latencias[2] === null && r.latencias.filter((v) => typeof v === "number").length === 3)).toBe(true);
    expect(logged[0]!.severidade).toBe("aviso");
    expect(logged[0]!.mensagem).toMatch(
      /^Teste de resposta \(15 rodadas\): tier 1 média \d+ ms, tier 2 média \d+ ms, tier 3 sem resposta em 15 testes, tier 4 média \d+ ms\.$/,
    );
  });
});

describe("the support report", () => {
  const entry = (i: number, extra: Partial<DiagnosticEntry> = {}): DiagnosticEntry => ({
    tipo: "http", severidade: i % 2 ? "erro" : "aviso", mensagem: `falha ${i}`, em: Date.UTC(2026, 0, 1, 12, 0, i % 60), ...extra,
  });

  it("writes the log as tab-separated lines with their details, the newest 200 only", () => {
    const log = [
      entry(1, { status: 503, rota: "GET /api/x", resposta: "corpo", detalhe: "Service Unavailable" }),
      entry(2, { tipo: "desconhecido" }),
      ...Array.from({ length: 248 }, (_, i) => entry(i + 3)),
    ];
    const text = reportText(log);
    expect(text.split("\n\n")).toHaveLength(200);
    expect(text.startsWith("2026-01-01T12:00:01.000Z\terro\tErro da API 503\tfalha 1\tGET /api/x\nService Unavailable\ncorpo\n\n" +
      "2026-01-01T12:00:02.000Z\taviso\tdesconhecido\tfalha 2\n\n")).toBe(true);

    const now = Date.UTC(2026, 0, 1, 13);
    const report = buildSupportReport({
      note: "   ",
      summary: reportSummary(2, now - 90_000, log, now),
      text,
      count: log.length,
      context: reportContext({ tier: 2, since: now - 90_000, tests: null, rounds: null, userAgent: "ua", timeZone: "America/Sao_Paulo" }),
      version: "",
      userAgent: "Mozilla/5.0 (X11; Linux aarch64) AppleWebKit/605.1.15",
    });
    expect(report).toMatchObject({
      app: "uploader", observacao: null, logLinhas: 250, appVersao: null, sistema: "Linux", arquitetura: "arm64",
      resumo: "Tier 2 em uso há 1min · 250 ocorrência(s), 125 erro(s)",
    });
    expect(Object.keys(report.contexto)).toEqual(["tierEmUso", "tierDesde", "navegador", "fuso"]);
  });

  it.each([
    [0, "há 0s"], [59_400, "há 59s"], [60_000, "há 1min"], [3_599_999, "há 59min"], [3_600_000, "há 1h"], [86_400_000 * 3.5, "há 3d"], [-5_000, "há 0s"],
  ])("%d ms ago reads %s", (ago, text) => expect(timeAgo(1_000_000_000 - ago, 1_000_000_000)).toBe(text));
});
