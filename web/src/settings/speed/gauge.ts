// Geometry of the speed-test panel's gauge and live chart. Pure.

export const GAUGE = { width: 220, height: 138, cx: 110, cy: 112, r: 95, stroke: 15, ticks: 21 } as const;
export const LIVE = { width: 360, height: 104, x0: 8, x1: 352, base: 96, span: 88 } as const;

/** The point of the half circle at a fraction (0 left, 1 right) and a radius. */
export function arcPoint(fraction: number, radius: number = GAUGE.r): [number, number] {
  const angle = Math.PI * (1 - Math.min(1, Math.max(0, fraction)));
  return [GAUGE.cx + radius * Math.cos(angle), GAUGE.cy - radius * Math.sin(angle)];
}

/** The arc path from the left end to a fraction of the half circle. */
export function arcPath(fraction: number): string {
  const [x0, y0] = arcPoint(0);
  const [x1, y1] = arcPoint(fraction);
  return `M ${x0.toFixed(2)} ${y0.toFixed(2)} A ${GAUGE.r} ${GAUGE.r} 0 0 1 ${x1.toFixed(2)} ${y1.toFixed(2)}`;
}

/** The 21 ticks: inner and outer points, every fifth longer. */
export function ticks(): { from: [number, number]; to: [number, number]; major: boolean }[] {
  return Array.from({ length: GAUGE.ticks }, (_, i) => {
    const f = i / (GAUGE.ticks - 1);
    const major = i % 5 === 0;
    const outer = GAUGE.r - GAUGE.stroke / 2 - 4;
    return { from: arcPoint(f, outer - (major ? 10 : 5)), to: arcPoint(f, outer), major };
  });
}

export const liveY = (v: number, top: number) => LIVE.base - Math.min(1, top > 0 ? v / top : 0) * LIVE.span;

/** The samples as points across the chart's width. */
export function livePoints(samples: readonly number[], top: number): [number, number][] {
  const n = samples.length;
  return samples.map((v, i) => [n > 1 ? LIVE.x0 + ((LIVE.x1 - LIVE.x0) * i) / (n - 1) : LIVE.x0, liveY(v, top)]);
}

/** A smooth line through the points (Catmull-Rom turned into cubic Béziers). */
export function smoothPath(points: readonly [number, number][]): string {
  if (!points.length) return "";
  let d = `M ${points[0]![0].toFixed(2)} ${points[0]![1].toFixed(2)}`;
  for (let i = 0; i < points.length - 1; i++) {
    const p0 = points[i - 1] ?? points[i]!;
    const p1 = points[i]!;
    const p2 = points[i + 1]!;
    const p3 = points[i + 2] ?? p2;
    const c1 = [p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6];
    const c2 = [p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6];
    d += ` C ${c1[0]!.toFixed(2)} ${c1[1]!.toFixed(2)} ${c2[0]!.toFixed(2)} ${c2[1]!.toFixed(2)} ${p2[0].toFixed(2)} ${p2[1].toFixed(2)}`;
  }
  return d;
}

export const easeOutCubic = (t: number) => 1 - (1 - t) ** 3;
