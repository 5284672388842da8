// The response chart: fifteen passes over the four tiers, drawn by hand as SVG.

import { useEffect, useRef, useState, type PointerEvent } from "react";
import { CHART, CHART_PASSES, gridValues, PLOT_H, PLOT_W, runsOf, scaleTop, tierStats, xOf, yOf } from "./chart";
import type { ResponseRound } from "./tiers";

const TIERS = [1, 2, 3, 4];
const FAILURE_ROW = CHART.top + PLOT_H + 13;

export type ResponseChartProps = {
  aoMedir?: (rounds: ResponseRound[]) => void;
  /** Runs a measurement, handing each pass as it ends. */
  measure: (onRound: (round: ResponseRound) => void, signal: AbortSignal) => Promise<ResponseRound[]>;
};

export function ResponseChart({ aoMedir, measure }: ResponseChartProps) {
  const [rounds, setRounds] = useState<ResponseRound[]>([]);
  const [running, setRunning] = useState(false);
  const [pointed, setPointed] = useState<number | null>(null);
  const stop = useRef<AbortController | null>(null);
  useEffect(() => () => stop.current?.abort(), []);

  const run = async () => {
    const controller = new AbortController();
    stop.current = controller;
    setRounds([]);
    setRunning(true);
    try {
      const done = await measure((round) => {
        if (!controller.signal.aborted) setRounds((list) => [...list, round]);
      }, controller.signal);
      if (!controller.signal.aborted) aoMedir?.(done);
    } finally {
      if (!controller.signal.aborted) setRunning(false);
    }
  };

  const top = scaleTop(rounds);
  const anyNull = rounds.some((r) => r.latencias.some((v) => v === null));
  const point = pointed !== null ? rounds[pointed] : undefined;

  const onPointer = (event: PointerEvent<SVGSVGElement>) => {
    if (!rounds.length) return;
    const box = event.currentTarget.getBoundingClientRect();
    const x = box.width > 0 ? ((event.clientX - box.left) / box.width) * CHART.width : 0;
    const pass = Math.round(((x - CHART.left) / PLOT_W) * (CHART_PASSES - 1));
    setPointed(Math.min(rounds.length - 1, Math.max(0, pass)));
  };

  return (
    <section className="response-chart">
      <header className="response-chart__head">
        <div>
          <h3>Tempo de resposta</h3>
          <p className="muted">
            {rounds.length
              ? `${rounds.length} de 15 testes por tier · milissegundos`
              : "15 testes seguidos em cada tier, para ver quem responde melhor"}
          </p>
        </div>
        <button type="button" className="btn btn--ghost" disabled={running} onClick={() => void run()}>
          {running ? `Medindo… ${rounds.length}/15` : "Medir resposta"}
        </button>
      </header>
      <div className="response-chart__box">
        <svg
          viewBox={`0 0 ${CHART.width} ${CHART.height}`}
          className="response-chart__svg"
          role="img"
          aria-label="Tempo de resposta"
          onPointerMove={onPointer}
          onPointerLeave={() => setPointed(null)}
        >
          {gridValues(top).map((v) => (
            <g key={v} className="response-chart__grid">
              <line x1={CHART.left} x2={CHART.left + PLOT_W} y1={yOf(v, top)} y2={yOf(v, top)} />
              <text x={CHART.left - 6} y={yOf(v, top) + 4} textAnchor="end">
                {v}
              </text>
            </g>
          ))}
          {Array.from({ length: 8 }, (_, i) => i * 2).map((r) => (
            <text key={r} className="response-chart__xlabel" x={xOf(r)} y={CHART.height - 12} textAnchor="middle">
              {r + 1}
            </text>
          ))}
          <text className="response-chart__xlabel" x={CHART.left + PLOT_W / 2} y={CHART.height - 1} textAnchor="middle">
            teste
          </text>
          {anyNull && (
            <text className="response-chart__xlabel" x={CHART.left - 6} y={FAILURE_ROW + 4} textAnchor="end">
              falha
            </text>
          )}
          {point && <line className="response-chart__guide" x1={xOf(pointed!)} x2={xOf(pointed!)} y1={CHART.top} y2={CHART.top + PLOT_H} />}
          {TIERS.map((tier, index) => {
            const values = rounds.map((r) => r.latencias[index] ?? null);
            const last = values.at(-1);
            return (
              <g key={tier} className={`response-chart__series tier-${tier}`}>
                {runsOf(values)
                  .filter((run) => run.length > 1)
                  .map((run) => (
                    <polyline key={run[0]![0]} points={run.map(([i, v]) => `${xOf(i)},${yOf(v, top)}`).join(" ")} />
                  ))}
                {values.map((v, i) =>
                  v === null ? (
                    <rect key={i} className="response-chart__fail" x={xOf(i) + (index - 1.5) * 5.5 - 2.5} y={FAILURE_ROW - 2.5} width={5} height={5} rx={1.5} />
                  ) : (
                    <circle key={i} cx={xOf(i)} cy={yOf(v, top)} r={3} />
                  ),
                )}
                {typeof last === "number" && (
                  <text className="response-chart__end" x={CHART.left + PLOT_W + 6} y={yOf(last, top) + 4}>
                    T{tier}
                  </text>
                )}
              </g>
            );
          })}
        </svg>
        {point && (
          <div className="response-chart__tip">
            <strong>Teste {pointed! + 1}</strong>
            {TIERS.map((tier, i) => {
              const v = point.latencias[i];
              return (
                <span key={tier}>
                  Tier {tier}: {typeof v === "number" ? `${v} ms` : "sem resposta"}
                </span>
              );
            })}
          </div>
        )}
      </div>
      <ul className="response-chart__legend">
        {TIERS.map((tier, i) => {
          const { mean, failures } = tierStats(rounds, i);
          return (
            <li key={tier} className={`tier-${tier}`}>
              <span className="response-chart__swatch" aria-hidden="true" />
              Tier {tier} <strong>{mean === null ? "-" : `${mean} ms`}</strong>
              {failures > 0 && <span className="muted"> {failures === 1 ? "1 falha" : `${failures} falhas`}</span>}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
