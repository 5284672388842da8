// A small area chart of one telemetry series, drawn by hand in SVG: 112 px high, as wide as its
// container (at least 160 px), the scale topped at a round value, time from the first sample to
// the last. Hovering shows the nearest sample.

import { useEffect, useRef, useState } from "react";
import { chartTop, type Sample } from "../telemetry";

export const CHART_HEIGHT = 112;
const M = { top: 10, bottom: 16, left: 34, right: 8 };
const MIN_WIDTH = 160;

export type ChartGeometry = { width: number; top: number; x: (t: number) => number; y: (v: number) => number };

/** Where each sample lands in a chart of this width. */
export function chartGeometry(samples: Sample[], width: number): ChartGeometry {
  const w = Math.max(MIN_WIDTH, width);
  const top = chartTop(Math.max(0, ...samples.map((s) => s.v)));
  const t0 = samples[0]?.t ?? 0;
  const t1 = samples[samples.length - 1]?.t ?? 0;
  const span = t1 - t0 || 1;
  const innerW = w - M.left - M.right;
  const innerH = CHART_HEIGHT - M.top - M.bottom;
  return {
    width: w,
    top,
    x: (t) => M.left + ((t - t0) / span) * innerW,
    y: (v) => M.top + innerH - (Math.max(0, v) / top) * innerH,
  };
}

// Three significant digits at most, so small scales (0.0005 MB) do not all read "0.0".
const label = (v: number) => String(Number(v.toPrecision(3)));

export function AreaChart({ title, unit, empty, samples, format }: {
  title: string;
  unit: string;
  empty: string;
  samples: Sample[];
  format: (v: number) => string;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(MIN_WIDTH);
  const [hover, setHover] = useState<Sample | null>(null);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setWidth(Math.max(MIN_WIDTH, Math.floor(el.clientWidth)));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const g = chartGeometry(samples, width);
  const bottom = CHART_HEIGHT - M.bottom;
  const line = samples.map((s, i) => `${i === 0 ? "M" : "L"}${g.x(s.t).toFixed(1)},${g.y(s.v).toFixed(1)}`).join(" ");
  const area = samples.length ? `${line} L${g.x(samples[samples.length - 1]!.t).toFixed(1)},${bottom} L${g.x(samples[0]!.t).toFixed(1)},${bottom} Z` : "";

  const onMove = (event: React.MouseEvent<SVGSVGElement>) => {
    if (samples.length === 0) return;
    const rect = event.currentTarget.getBoundingClientRect();
    const px = event.clientX - rect.left;
    let best = samples[0]!;
    for (const s of samples) if (Math.abs(g.x(s.t) - px) < Math.abs(g.x(best.t) - px)) best = s;
    setHover(best);
  };

  return (
    <div className="gtv-chart" ref={box}>
      <div className="gtv-chart__head">
        <strong>{title}</strong>
        <span className="muted">{unit}</span>
        {hover && (
          <span className="gtv-chart__hover">
            {format(hover.v)} · {hover.t > 0 ? `${Math.round(hover.t)}s` : "início"}
          </span>
        )}
      </div>
      {samples.length === 0 ? (
        <div className="gtv-chart__empty">{empty}</div>
      ) : (
        <svg width={g.width} height={CHART_HEIGHT} role="img" aria-label={title} onMouseMove={onMove} onMouseLeave={() => setHover(null)}>
          {[0, 0.5, 1].map((f) => (
            <g key={f}>
              <line className="gtv-chart__grid" x1={M.left} x2={g.width - M.right} y1={g.y(g.top * f)} y2={g.y(g.top * f)} />
              <text className="gtv-chart__axis" x={M.left - 4} y={g.y(g.top * f) + 3} textAnchor="end">
                {label(g.top * f)}
              </text>
            </g>
          ))}
          <path className="gtv-chart__area" d={area} />
          <path className="gtv-chart__line" d={line} />
          {samples.length === 1 && <circle className="gtv-chart__dot" cx={g.x(samples[0]!.t)} cy={g.y(samples[0]!.v)} r={3} />}
          {hover && <circle className="gtv-chart__dot" cx={g.x(hover.t)} cy={g.y(hover.v)} r={3} />}
        </svg>
      )}
    </div>
  );
}
