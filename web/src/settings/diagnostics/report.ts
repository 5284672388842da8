// The support report: the log as text, its summary line and the context of this window, posted to
// the business's API, which answers with a protocol number.

import type { ApiRequestOptions, DiagnosticEntry } from "../../shell";
import { timeAgo, type ResponseRound, type TierProbeResult } from "./tiers";

export const REPORT_ENTRIES = 200;
export const REPORT_TIMEOUT_MS = 120_000;

export const TYPE_LABELS: Readonly<Record<string, string>> = {
  "tier-queda": "Troca de tier",
  "tier-volta": "Voltou ao principal",
  conexao: "Sem conexão",
  reconexao: "Conexão refeita",
  sondagem: "Causa da falha",
  http: "Erro da API",
  teste: "Teste manual",
};

export const typeLabel = (tipo: string) => TYPE_LABELS[tipo] ?? tipo;

/** The 200 newest entries (newest first): one tab-separated line each, details below it. */
export function reportText(entries: readonly DiagnosticEntry[]): string {
  return entries
    .slice(0, REPORT_ENTRIES)
    .map((e) => {
      const label = typeLabel(e.tipo);
      const fields = [new Date(e.em).toISOString(), e.severidade, e.status !== undefined ? `${label} ${e.status}` : label, e.mensagem];
      if (e.rota) fields.push(e.rota);
      const extra = [e.detalhe, e.resposta].filter((t): t is string => typeof t === "string" && t !== "");
      return extra.length ? `${fields.join("\t")}\n${extra.join("\n")}` : fields.join("\t");
    })
    .join("\n\n");
}

export function reportSummary(tier: number, since: number, entries: readonly DiagnosticEntry[], now = Date.now()): string {
  const errors = entries.filter((e) => e.severidade === "erro").length;
  return `Tier ${tier} em uso ${timeAgo(since, now)} · ${entries.length} ocorrência(s), ${errors} erro(s)`;
}

/** "macOS", "Windows", "Linux" or "desconhecido" from a user agent. */
export function systemOf(userAgent: string): string {
  if (/mac os x|macintosh/i.test(userAgent)) return "macOS";
  if (/windows/i.test(userAgent)) return "Windows";
  if (/linux/i.test(userAgent)) return "Linux";
  return "desconhecido";
}

export const architectureOf = (userAgent: string) => (/arm64|aarch64/i.test(userAgent) ? "arm64" : "x86_64");

export type ReportContext = {
  tierEmUso: number;
  tierDesde: string;
  testeTiers?: { tier: number; ok: boolean; latenciaMs: number | null; status: number | null; detalhe: string }[];
  medicaoResposta?: { teste: number; latencias: (number | null)[] }[];
  navegador: string;
  fuso: string;
};

export function reportContext(input: {
  tier: number;
  since: number;
  tests: readonly TierProbeResult[] | null;
  rounds: readonly ResponseRound[] | null;
  userAgent: string;
  timeZone: string;
}): ReportContext {
  const context: ReportContext = {
    tierEmUso: input.tier,
    tierDesde: new Date(input.since).toISOString(),
    navegador: input.userAgent,
    fuso: input.timeZone,
  };
  if (input.tests) {
    context.testeTiers = input.tests.map((r) => ({ tier: r.tier, ok: r.ok, latenciaMs: r.latenciaMs, status: r.status ?? null, detalhe: r.detalhe }));
  }
  if (input.rounds) context.medicaoResposta = input.rounds.map((r) => ({ teste: r.rodada, latencias: [...r.latencias] }));
  return context;
}

export type SupportReport = {
  app: "uploader";
  observacao: string | null;
  resumo: string;
  log: string;
  logLinhas: number;
  appVersao: string | null;
  sistema: string;
  arquitetura: string;
  contexto: ReportContext;
};

export function buildSupportReport(input: {
  note: string;
  summary: string;
  text: string;
  count: number;
  context: ReportContext;
  version: string | null;
  userAgent: string;
}): SupportReport {
  const note = input.note.trim();
  return {
    app: "uploader",
    observacao: note === "" ? null : note,
    resumo: input.summary,
    log: input.text,
    logLinhas: input.count,
    appVersao: input.version || null,
    sistema: systemOf(input.userAgent),
    arquitetura: architectureOf(input.userAgent),
    contexto: input.context,
  };
}

type ApiRequest = <T = unknown>(path: string, options?: ApiRequestOptions) => Promise<T>;

/** Posts the report with the session's credentials; the protocol number of the answer. */
export async function sendSupportReport(apiRequest: ApiRequest, report: SupportReport): Promise<string> {
  const answer = await apiRequest<{ protocolo?: unknown } | null>("/api/diagnosticos", {
    method: "POST",
    body: report,
    timeoutMs: REPORT_TIMEOUT_MS,
  });
  return String(answer?.protocolo ?? "");
}
