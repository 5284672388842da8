// What the speed-test panel derives from the measured figures. Pure.

/** 100 or more: a whole number; below: one decimal; written for pt-BR. */
export function numberText(value: number): string {
  const digits = Math.abs(value) >= 100 ? 0 : 1;
  return value.toLocaleString("pt-BR", { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

const GAUGE_STEPS = [25, 50, 100, 150, 200, 300, 500, 750, 1000];

/** The gauge's top for a peak and a shown rate. */
export function gaugeTop(peak: number, rate: number): number {
  const v = Math.max(peak, rate, 25);
  const need = Math.max(1.15 * v, 10);
  return GAUGE_STEPS.find((s) => s >= need) ?? Math.ceil(need / 500) * 500;
}

export type RatingKey = "excellent" | "great" | "good" | "limited" | "idle";

export function rating(rate: number): { key: RatingKey; label: string } {
  if (rate >= 100) return { key: "excellent", label: "Excelente" };
  if (rate >= 40) return { key: "great", label: "Muito boa" };
  if (rate >= 15) return { key: "good", label: "Boa" };
  if (rate > 0) return { key: "limited", label: "Limitada" };
  return { key: "idle", label: "Aguardando" };
}

/** 100 − 100 × (deviation ÷ mean), 0..100; null with fewer than 3 samples or a zero mean. */
export function stability(samples: readonly number[]): number | null {
  if (samples.length < 3) return null;
  const mean = samples.reduce((a, b) => a + b, 0) / samples.length;
  if (mean === 0) return null;
  const variance = samples.reduce((a, b) => a + (b - mean) ** 2, 0) / samples.length;
  return Math.min(100, Math.max(0, Math.round(100 - (100 * Math.sqrt(variance)) / mean)));
}

/** The time to send 1 GB (8,192 megabits) at the rate; "" at 0. */
export function oneGigabyteText(rate: number): string {
  if (!(rate > 0)) return "";
  const seconds = 8192 / rate;
  if (seconds < 60) return `${Math.max(1, Math.round(seconds))} s`;
  let minutes = Math.floor(seconds / 60);
  let rest = Math.round(seconds - minutes * 60);
  if (rest === 60) {
    minutes += 1;
    rest = 0;
  }
  return rest === 0 ? `${minutes} min` : `${minutes} min ${rest} s`;
}

/** Photos per minute the connection carries: mean prepared size in MiB, rate in Mbps. */
export const connectionPhotosPerMin = (sizeMb: number, rate: number) => (sizeMb > 0 && rate > 0 ? 60 / ((sizeMb * 8) / rate) : 0);

export function sendingEstimate(computer: number, connection: number) {
  return {
    estimate: Math.min(computer, connection),
    bottleneck: computer <= connection ? ("computador" as const) : ("conexão" as const),
  };
}

export const photosText = (value: number) => (value > 0 ? `${numberText(value)} fotos/min` : "•••");
