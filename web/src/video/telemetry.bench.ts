// The console's reducer at the rate the pipeline can feed it: a 60-minute package of 3 renditions
// converted with a progress record every 0.5 s, then 10,000 upload events (one per 8 MiB frame and
// per file). Run: npx vitest bench --run src/video/telemetry.bench.ts
import { bench, describe } from "vitest";
import type { UploadEvent } from "./pipeline";
import { applyUploadEvent, initialTelemetry, MIB } from "./telemetry";

const T0 = 0;
const events: [number, UploadEvent][] = [[0, { tipo: "escada", labels: ["1080p", "720p", "360p"], duracaoSegundos: 3600, origemBytes: 4096 * MIB }]];
for (let i = 0; i < 10_000; i++) {
  const stage = ["1080p", "720p", "360p"][Math.floor(i / 3334)]!;
  events.push([i * 0.5, { tipo: "conversao", stage, stepIndex: Math.floor(i / 3334), stepTotal: 4, percent: i / 100, stagePercent: (i % 3334) / 33.34, fps: 120, speed: 4, bitrateKbps: null }]);
}
const porLabel = ["1080p", "720p", "360p"].map((label) => ({ label, bytesEnviados: 0, bytesTotais: 1000 * MIB, arquivosEnviados: 0, arquivosTotais: 1000 }));
for (let i = 0; i < 10_000; i++) {
  events.push([5000 + i * 0.3, { tipo: "envio", bytesEnviados: i * 0.3 * MIB, bytesTotais: 3000 * MIB, arquivosEnviados: Math.floor(i / 4), arquivosTotais: 3000, porLabel }]);
}

describe("applyUploadEvent", () => {
  bench(`${events.length} events`, () => {
    let state = initialTelemetry(4096 * MIB, T0);
    for (const [s, event] of events) state = applyUploadEvent(state, event, T0 + s * 1000);
  });
});
