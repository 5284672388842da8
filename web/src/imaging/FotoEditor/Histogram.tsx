// The histogram chart: red, green and blue filled areas blended additively and the luminance line.

import { useEffect, useRef } from "react";
import type { Histogram } from "../engine";

export const HIST_WIDTH = 512;
export const HIST_HEIGHT = 150;

function area(ctx: CanvasRenderingContext2D, bins: Uint32Array, max: number, fill: string) {
  const h = HIST_HEIGHT;
  const step = HIST_WIDTH / 256;
  ctx.beginPath();
  ctx.moveTo(0, h);
  bins.forEach((count, i) => ctx.lineTo(i * step, h - Math.min(1, count / max) * (h - 2)));
  ctx.lineTo(HIST_WIDTH, h);
  ctx.closePath();
  ctx.fillStyle = fill;
  ctx.fill();
}

export function HistogramChart({ histogram }: { histogram: Histogram | null }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const ctx = ref.current?.getContext("2d");
    if (!ctx) return;
    ctx.clearRect(0, 0, HIST_WIDTH, HIST_HEIGHT);
    if (!histogram) return;
    ctx.globalCompositeOperation = "lighter";
    area(ctx, histogram.r, histogram.max, "rgba(255,66,66,0.55)");
    area(ctx, histogram.g, histogram.max, "rgba(64,214,96,0.55)");
    area(ctx, histogram.b, histogram.max, "rgba(72,120,255,0.6)");
    ctx.globalCompositeOperation = "source-over";
    ctx.beginPath();
    const step = HIST_WIDTH / 256;
    histogram.lum.forEach((count, i) => {
      const y = HIST_HEIGHT - Math.min(1, count / histogram.max) * (HIST_HEIGHT - 2);
      if (i === 0) ctx.moveTo(0, y);
      else ctx.lineTo(i * step, y);
    });
    ctx.strokeStyle = "rgba(210,212,224,0.45)";
    ctx.lineWidth = 1.5;
    ctx.stroke();
  }, [histogram]);
  return <canvas ref={ref} className="editor-hist__chart" width={HIST_WIDTH} height={HIST_HEIGHT} />;
}

export function HistogramFacts({ histogram }: { histogram: Histogram | null }) {
  if (!histogram) return null;
  const chip = (label: string, pct: number) => (
    <span className={pct >= 0.5 ? "editor-chip editor-chip--warn" : "editor-chip"}>
      {label} {pct.toFixed(1)}%
    </span>
  );
  return (
    <div className="editor-hist__facts">
      <span className="muted">Luminância média {Math.round((histogram.meanLum / 255) * 100)}%</span>
      {chip("Sombras", histogram.clipLowPct)}
      {chip("Realces", histogram.clipHighPct)}
    </div>
  );
}
