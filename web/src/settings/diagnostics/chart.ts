// The geometry of the response chart: a 680 by 232 drawing, one series per tier over 15 passes.

export const CHART = { width: 680, height: 232, top: 12, right: 44, bottom: 46, left: 46 } as const;
export const PLOT_W = CHART.width - CHART.left - CHART.right;
export const PLOT_H = CHART.height - CHART.top - CHART.bottom;
export const CHART_PASSES = 15;

const stepFor = (max: number) => (max <= 200 ? 50 : max <= 500 ? 100 : max <= 2000 ? 250 : 500);

/**
 * The top of the scale: the largest latency rounded up to its step. Without any latency, and when
 * every latency is 0 ms (usual on a fast local network), it is 100: a top of 0 would put every
 * point at an infinite height.
 */
export function scaleTop(rounds: readonly { latencias: readonly (number | null)[] }[]): number {
  let max = 0;
  for (const r of rounds) for (const v of r.latencias) if (typeof v === "number" && v > max) max = v;
  if (!(max > 0)) return 100;
  const step = stepFor(max);
  return Math.ceil(max / step) * step;
}

export const xOf = (pass: number) => CHART.left + (PLOT_W * pass) / (CHART_PASSES - 1);
export const yOf = (value: number, top: number) => CHART.top + PLOT_H - (PLOT_H * Math.min(value, top)) / top;

/** Grid values at 0, 25, 50, 75 and 100 % of the top. */
export const gridValues = (top: number) => [0, 0.25, 0.5, 0.75, 1].map((f) => Math.round(top * f));

/** Runs of consecutive non-null values of one tier (pass index, value). */
export function runsOf(values: readonly (number | null)[]): [number, number][][] {
  const runs: [number, number][][] = [];
  let current: [number, number][] = [];
  values.forEach((v, i) => {
    if (v === null) {
      if (current.length) runs.push(current);
      current = [];
    } else current.push([i, v]);
  });
  if (current.length) runs.push(current);
  return runs;
}

/** The mean of a tier's answers (rounded) and its failure count. */
export function tierStats(rounds: readonly { latencias: readonly (number | null)[] }[], index: number) {
  const values = rounds.map((r) => r.latencias[index]).filter((v): v is number => typeof v === "number");
  return {
    mean: values.length ? Math.round(values.reduce((a, b) => a + b, 0) / values.length) : null,
    failures: rounds.length - values.length,
  };
}
