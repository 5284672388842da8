// The diagnostics tab: the tier this window uses, the tier tests, the response chart, the log and
// the support report.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { DiagnosticEntry } from "../../shell";
import { useServices } from "../../shell/services";
import { SettingsIcon } from "../icons";
import { buildSupportReport, reportContext, reportSummary, reportText, sendSupportReport, typeLabel } from "./report";
import { ResponseChart } from "./ResponseChart";
import { measureTierResponse, testApiTiers, timeAgo, type ResponseRound, type TierProbeResult, type TierTestDeps } from "./tiers";

export const LOG_REREAD_MS = 2_000;
const NOTE_LIMIT = 2_000;
const LOG_SHOWN = 50;

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error ?? ""));

function useNow(intervalMs: number) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return now;
}

export function DiagnosticsTab() {
  const { api, config, diagnostics, events, platform } = useServices();
  const tier = useSyncExternalStore(api.subscribeTierState, api.getTierState);
  const now = useNow(LOG_REREAD_MS);
  const [log, setLog] = useState<DiagnosticEntry[]>(() => diagnostics.reloadDiagnostics());
  useEffect(() => {
    setLog(diagnostics.reloadDiagnostics());
  }, [diagnostics, now]);

  const deps = useMemo<TierTestDeps>(
    () => ({ bases: config.apiTierBases, httpFetch: api.httpFetch, log: diagnostics.logDiagnostic, mask: api.maskTierHosts }),
    [config.apiTierBases, api, diagnostics],
  );
  const stop = useRef(new AbortController());
  useEffect(() => {
    const controller = new AbortController();
    stop.current = controller;
    return () => controller.abort();
  }, []);

  const [testing, setTesting] = useState(false);
  const [tests, setTests] = useState<TierProbeResult[] | null>(null);
  const [rounds, setRounds] = useState<ResponseRound[] | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [note, setNote] = useState("");
  const [sending, setSending] = useState(false);
  const [protocol, setProtocol] = useState<string | null>(null);
  const [sendError, setSendError] = useState<string | null>(null);

  const runTests = async () => {
    setTesting(true);
    try {
      const results = await testApiTiers(deps, stop.current.signal);
      if (stop.current.signal.aborted) return;
      setTests(results);
      setLog(diagnostics.reloadDiagnostics());
    } finally {
      if (!stop.current.signal.aborted) setTesting(false);
    }
  };

  const reserve = tier.tier > 1;
  const primaryOk = tests?.find((r) => r.tier === 1)?.ok === true;
  const forcePrimary = () => {
    api.returnToPrimaryTier();
    void events.emitForcePrimaryTier();
  };

  const send = async () => {
    setSending(true);
    setSendError(null);
    const entries = diagnostics.reloadDiagnostics();
    const userAgent = navigator.userAgent;
    const report = buildSupportReport({
      note,
      summary: reportSummary(tier.tier, tier.desde, entries),
      text: reportText(entries),
      count: entries.length,
      context: reportContext({
        tier: tier.tier,
        since: tier.desde,
        tests,
        rounds,
        userAgent,
        timeZone: Intl.DateTimeFormat().resolvedOptions().timeZone,
      }),
      version: typeof platform.config.version === "string" ? platform.config.version : null,
      userAgent,
    });
    try {
      const protocolo = await sendSupportReport(api.apiRequest, report);
      setNote("");
      setFormOpen(false);
      setProtocol(protocolo);
    } catch (error) {
      setSendError(errorText(error));
    } finally {
      setSending(false);
    }
  };

  const count = log.length;
  return (
    <div className="settings-diag">
      <section className={reserve ? "diag-current is-reserve" : "diag-current is-primary"}>
        <div>
          <span className="muted">Tier em uso</span>
          <strong className="diag-current__tier">Tier {tier.tier}</strong>
          <span className="muted">{reserve ? `em uso ${timeAgo(tier.desde, now)}` : `ativo ${timeAgo(tier.desde, now)}`}</span>
        </div>
        <div className="diag-current__actions">
          <button type="button" className="btn btn--primary" disabled={testing} onClick={() => void runTests()}>
            {testing ? "Testando…" : "Testar tiers"}
          </button>
          {reserve && (
            <button
              type="button"
              className="btn btn--ghost"
              disabled={!primaryOk}
              title={primaryOk ? "Volta ao tier 1 imediatamente" : "Teste os tiers primeiro; o botão libera se o tier 1 responder"}
              onClick={forcePrimary}
            >
              Voltar ao tier 1
            </button>
          )}
        </div>
      </section>

      <div className="diag-tiers">
        {config.apiTierBases.map((_, i) => {
          const n = i + 1;
          const result = tests?.find((r) => r.tier === n);
          return (
            <div key={n} className={`diag-tier tier-${n}${n === tier.tier ? " is-current" : ""}`}>
              <strong>Tier {n}</strong>
              <span className="diag-tier__tag">{n === 1 ? "principal" : "REGIONAL"}</span>
              <span className={result ? (result.ok ? "diag-tier__state is-ok" : "diag-tier__state is-failed") : "diag-tier__state muted"}>
                {result ? result.detalhe : "Não testado nesta sessão"}
              </span>
            </div>
          );
        })}
      </div>

      <ResponseChart
        aoMedir={(done) => {
          setRounds(done);
          // The measurement's own entry shows at once.
          setLog(diagnostics.reloadDiagnostics());
        }}
        measure={(onRound, signal) => measureTierResponse(deps, onRound, undefined, signal)} />
      {sendError && <p className="diag-error">{sendError}</p>}

      <section className="diag-log">
        <h3>Ocorrências</h3>
        {count === 0 ? (
          <p className="muted">Nada registrado ainda.</p>
        ) : (
          <ul>
            {log.slice(0, LOG_SHOWN).map((e) => (
              <li key={`${e.em}-${e.tipo}-${e.mensagem}`} className={`diag-log__entry is-${e.severidade}`}>
                <span className="diag-log__type">
                  {typeLabel(e.tipo)}
                  {e.status !== undefined ? ` ${e.status}` : ""}
                  {e.repetidos ? ` ×${e.repetidos}` : ""}
                </span>
                <span className="diag-log__msg">{e.mensagem}</span>
                <span className="diag-log__when muted">{timeAgo(e.em, now)}</span>
              </li>
            ))}
          </ul>
        )}
      </section>

      <footer className="diag-support">
        {protocol !== null && (
          <p className="diag-support__done">
            Diagnóstico enviado ao suporte. Protocolo <strong>{protocol}</strong> informe esse número ao falar com a Vamoli Graduella.
          </p>
        )}
        <button
          type="button"
          className="btn btn--ghost"
          disabled={sending || formOpen || count === 0}
          title={count === 0 ? "Nada registrado ainda para enviar" : "Manda o histórico e o estado da rede para o suporte da Vamoli Graduella"}
          onClick={() => {
            setProtocol(null);
            setFormOpen(true);
          }}
        >
          Enviar Diagnostico para o suporte
        </button>
        {formOpen && (
          <div className="diag-support__form">
            <h3>Enviar ao suporte da Vamoli Graduella</h3>
            <p className="muted">
              {`Vão junto: as ${count} ${count === 1 ? "ocorrência" : "ocorrências"} desta aba, o tier em uso${rounds ? ", a medição de resposta dos tiers" : ""}, a versão do app e o sistema desta máquina. Nenhuma foto e nenhuma senha são enviadas.`}
            </p>
            <label>
              O que aconteceu?
              <textarea
                autoFocus
                rows={3}
                maxLength={NOTE_LIMIT}
                placeholder="Ex.: o envio trava e volta a cair para o tier 2 toda tarde"
                value={note}
                onChange={(e) => setNote(e.target.value)}
              />
            </label>
            <div className="diag-support__buttons">
              <button type="button" className="btn btn--ghost" disabled={sending} onClick={() => setFormOpen(false)}>
                Cancelar
              </button>
              <button type="button" className="btn btn--primary" disabled={sending} onClick={() => void send()}>
                <SettingsIcon name="send" size={16} />
                {sending ? "Enviando…" : "Enviar diagnóstico"}
              </button>
            </div>
          </div>
        )}
      </footer>
    </div>
  );
}
