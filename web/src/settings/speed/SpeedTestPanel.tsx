// The speed-test tab: the image benchmark, then the upload test, with a gauge, a live chart and
// the figures derived from both.

import { useEffect, useRef, useState } from "react";
import { useServices } from "../../shell/services";
import { benchmarkImagePrep, type BenchmarkProgress, type BenchmarkResult } from "./benchmark";
import {
  connectionPhotosPerMin,
  gaugeTop,
  numberText,
  oneGigabyteText,
  photosText,
  rating,
  sendingEstimate,
  stability,
} from "./derive";
import { runUploadSpeedTest, type SpeedProgress, type SpeedTestResult } from "./engine";
import { arcPath, arcPoint, easeOutCubic, GAUGE, LIVE, livePoints, smoothPath, ticks } from "./gauge";

const NEEDLE_MS = 520;
// Room above the half circle for its middle mark, clear of the needle.
const GAUGE_HEADROOM = 14;
const DOTS = "•••";

const isAbort = (error: unknown) => typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";

function benchStep(p: BenchmarkProgress): string {
  if (p.phase === "preparando") return "Preparando imagem de teste";
  if (p.phase === "aquecendo") return "Aquecendo o processamento";
  return `Processando foto ${Math.min(p.feitas + 1, p.total)} de ${p.total}`;
}

const SPEED_STEPS = { latency: "Analisando latência", warmup: "Preparando conexão", upload: "Medindo upload" } as const;

function reducedMotion(): boolean {
  try {
    return window.matchMedia?.("(prefers-reduced-motion: reduce)").matches === true;
  } catch {
    return false;
  }
}

/** The needle's value: follows the target with a 520 ms ease-out, unless motion is reduced. */
function useNeedle(target: number): number {
  const [shown, setShown] = useState(target);
  const shownRef = useRef(target);
  useEffect(() => {
    const from = shownRef.current;
    if (Math.abs(target - from) < 0.05 || reducedMotion() || typeof requestAnimationFrame !== "function") {
      shownRef.current = target;
      setShown(target);
      return;
    }
    let frame = 0;
    const start = performance.now();
    const step = (t: number) => {
      const k = Math.min(1, (t - start) / NEEDLE_MS);
      const value = from + (target - from) * easeOutCubic(k);
      shownRef.current = value;
      setShown(value);
      if (k < 1) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [target]);
  return shown;
}

export function SpeedTestPanel() {
  const { api, config } = useServices();
  const [running, setRunning] = useState(false);
  const [step, setStep] = useState("");
  const [percent, setPercent] = useState(0);
  const [bench, setBench] = useState<BenchmarkResult | null>(null);
  const [live, setLive] = useState<SpeedProgress | null>(null);
  const [result, setResult] = useState<SpeedTestResult | null>(null);
  const [latency, setLatency] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  const controller = useRef<AbortController | null>(null);
  useEffect(() => () => controller.current?.abort(), []);

  const start = async () => {
    const run = new AbortController();
    controller.current = run;
    const { signal } = run;
    setRunning(true);
    setBench(null);
    setLive(null);
    setResult(null);
    setLatency(null);
    setError(null);
    setPercent(2);
    let finished = false;
    try {
      try {
        const b = await benchmarkImagePrep(
          { cores: navigator.hardwareConcurrency || null },
          (p) => {
            if (signal.aborted) return;
            setStep(benchStep(p));
            setPercent(Math.max(2, p.ratio * 25));
          },
          signal,
        );
        if (!signal.aborted) setBench(b);
      } catch (e) {
        if (signal.aborted) return;
        console.error("[SpeedTest] Benchmark de imagem indisponível:", e);
      }
      if (signal.aborted) return;
      setPercent(25);
      const speed = await runUploadSpeedTest(
        { httpFetch: api.httpFetch, base: config.speedTest.replace(/\/+$/, "") },
        (p) => {
          if (controller.current !== run) return;
          setStep(SPEED_STEPS[p.phase]);
          setPercent(Math.max(2, 25 + 75 * p.ratio));
          setLive(p);
          if (p.latencyMs !== undefined) setLatency(p.latencyMs);
        },
        signal,
      );
      if (controller.current !== run) return;
      setResult(speed);
      setLatency(speed.latencyMs);
      setPercent(100);
      finished = true;
    } catch (e) {
      if (controller.current !== run || isAbort(e)) return;
      setError(e instanceof Error && e.message ? e.message : "Falha no teste.");
      setPercent(0);
    } finally {
      if (controller.current === run) {
        setRunning(false);
        setStep("");
        // A stop in the upload phase can still end with a result: its bar stays full.
        if (signal.aborted && !finished) setPercent(0);
      }
    }
  };

  const shownRate = result ? result.mbps : (live?.avg ?? 0);
  const samples = result ? result.samples : (live?.samples ?? []);
  const peak = result ? result.peakMbps : samples.length ? Math.max(...samples) : 0;
  const top = gaugeTop(peak, shownRate);
  const rate = rating(shownRate);
  const needle = useNeedle(shownRate);
  const stable = result ? stability(result.samples) : null;
  const computer = bench?.fotosPorMin ?? 0;
  const connection = bench && result ? connectionPhotosPerMin(bench.tamanhoMedioMb, result.mbps) : 0;
  const estimate = sendingEstimate(computer, connection);
  const status = running ? step : result ? `Conexão ${rate.label.toLowerCase()}` : (error ?? "Pronto para medir sua velocidade de upload");
  const lastSample = samples.at(-1);

  const points = livePoints(samples, top);
  const line = smoothPath(points);
  const area = points.length > 1 ? `${line} L ${points.at(-1)![0].toFixed(2)} ${LIVE.base} L ${points[0]![0].toFixed(2)} ${LIVE.base} Z` : "";
  const peakIndex = samples.length ? samples.indexOf(Math.max(...samples)) : -1;
  const [nx, ny] = arcPoint(top > 0 ? needle / top : 0, GAUGE.r - 22);

  return (
    <div className={`speed speed--${rate.key}`}>
      <div className="speed__top">
        <span className="speed__step">{running ? step : result ? rate.label : ""}</span>
        <span className="speed__pct">{running ? `${Math.round(percent)}%` : "UPLOAD"}</span>
      </div>
      <div className="speed__main">
        <div className="speed__gauge">
          <svg viewBox={`0 ${-GAUGE_HEADROOM} ${GAUGE.width} ${GAUGE.height + GAUGE_HEADROOM}`} role="img" aria-label="Velocidade de upload">
            <path className="speed__track" d={arcPath(1)} strokeWidth={GAUGE.stroke} />
            {shownRate > 0 && <path className="speed__fill" d={arcPath(Math.min(1, shownRate / top))} strokeWidth={GAUGE.stroke} />}
            {ticks().map((t, i) => (
              <line key={i} className={t.major ? "speed__tick is-major" : "speed__tick"} x1={t.from[0]} y1={t.from[1]} x2={t.to[0]} y2={t.to[1]} />
            ))}
            <line className="speed__needle" x1={GAUGE.cx} y1={GAUGE.cy} x2={nx} y2={ny} />
            <circle className="speed__hub" cx={GAUGE.cx} cy={GAUGE.cy} r={5} />
            <text className="speed__scale" x={GAUGE.cx - GAUGE.r} y={GAUGE.height - 4} textAnchor="middle">0</text>
            <text className="speed__scale" x={GAUGE.cx} y={-4} textAnchor="middle">{(top / 2).toLocaleString("pt-BR")}</text>
            <text className="speed__scale" x={GAUGE.cx + GAUGE.r} y={GAUGE.height - 4} textAnchor="middle">{top}</text>
          </svg>
          <div className="speed__value">
            <strong>{numberText(shownRate)}</strong>
            <span className="muted">Mbps de upload</span>
          </div>
        </div>
        <div className="speed__side">
          <p className={error && !running ? "speed__status is-error" : "speed__status"}>{status}</p>
          <button type="button" className={running ? "btn btn--ghost" : "btn btn--primary"} onClick={() => (running ? controller.current?.abort() : void start())}>
            {running ? "Parar teste" : result ? "Testar novamente" : "Iniciar teste"}
          </button>
          <div className="speed__bar" role="progressbar" aria-valuenow={Math.round(percent)} aria-valuemin={0} aria-valuemax={100}>
            <span style={{ width: `${percent}%` }} />
          </div>
        </div>
      </div>

      <section className="speed__live">
        <header>
          <span>Upload em tempo real</span>
          <strong>{lastSample !== undefined ? `${numberText(lastSample)} Mbps` : DOTS}</strong>
        </header>
        {samples.length < 2 ? (
          <div className="speed__placeholder muted">{running ? step : "O gráfico aparecerá durante o teste"}</div>
        ) : (
          <svg viewBox={`0 0 ${LIVE.width} ${LIVE.height}`} className="speed__chart" role="img" aria-label="Upload em tempo real">
            <path className="speed__area" d={area} />
            <path className="speed__line" d={line} />
            {peakIndex >= 0 && <circle className="speed__peak" cx={points[peakIndex]![0]} cy={points[peakIndex]![1]} r={3.5} />}
            <circle className="speed__last" cx={points.at(-1)![0]} cy={points.at(-1)![1]} r={3.5} />
          </svg>
        )}
        <footer className="muted">
          <span>Agora</span>
          <span>{top} Mbps</span>
        </footer>
      </section>

      {bench && result && estimate.estimate > 0 && (
        <section className="speed__estimate">
          <header>
            <span>Envio estimado (processamento + upload)</span>
            <strong>{photosText(estimate.estimate)}</strong>
          </header>
          {(
            [
              ["Computador", computer, "computador"],
              ["Conexão", connection, "conexão"],
            ] as const
          ).map(([label, value, key]) => (
            <div key={key} className={estimate.bottleneck === key ? "speed__bottleneck is-limit" : "speed__bottleneck"}>
              <span>{label}</span>
              <span className="speed__track-bar">
                <span style={{ width: `${(value / Math.max(computer, connection)) * 100}%` }} />
              </span>
              <span>{photosText(value)}</span>
            </div>
          ))}
        </section>
      )}

      <dl className="speed__figures">
        <div>
          <dt>Latência</dt>
          <dd>{latency !== null ? `${latency} ms` : DOTS}</dd>
        </div>
        <div>
          <dt>Pico</dt>
          <dd>{peak > 0 ? `${numberText(peak)} Mbps` : DOTS}</dd>
        </div>
        <div>
          <dt>Estabil.</dt>
          <dd>{stable !== null ? `${stable}%` : DOTS}</dd>
        </div>
        <div>
          <dt>Por foto</dt>
          <dd>{bench ? `${Math.round(bench.msPorFoto)} ms` : DOTS}</dd>
        </div>
        <div>
          <dt>Taxa</dt>
          <dd>{bench ? `${bench.megapixelsPorSeg.toLocaleString("pt-BR", { minimumFractionDigits: 1, maximumFractionDigits: 1 })} MP/s` : DOTS}</dd>
        </div>
      </dl>
      {result && (
        <p className="speed__gb">
          <span className="muted">Tempo estimado para enviar 1 GB</span> <strong>{oneGigabyteText(result.mbps)}</strong>
        </p>
      )}
    </div>
  );
}
