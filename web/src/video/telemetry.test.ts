import { describe, expect, it } from "vitest";
import type { UploadEvent } from "./pipeline";
import { checkProbe } from "./probe";
import { addSample, applyUploadEvent, chartTop, formatElapsed, formatSize, initialTelemetry, MIB, remainingSeconds, type Sample, type Telemetry } from "./telemetry";
import type { ProbeInfo } from "./types";

const T0 = 1_000_000;

/** Folds [seconds after start, event] pairs into a fresh console state. */
const run = (steps: [number, UploadEvent][], from: Telemetry = initialTelemetry(5 * MIB, T0)) =>
  steps.reduce((state, [s, event]) => applyUploadEvent(state, event, T0 + s * 1000), from);

const conversao = (stage: string, stepIndex: number, percent: number, stagePercent: number, speed: number | null = null): UploadEvent => ({
  tipo: "conversao", stage, stepIndex, stepTotal: 3, percent, stagePercent, fps: speed === null ? null : 60, speed, bitrateKbps: null,
});

const envio = (bytesEnviados: number, arquivosEnviados: number, porLabel = [] as Extract<UploadEvent, { tipo: "envio" }>["porLabel"]): UploadEvent => ({
  tipo: "envio", bytesEnviados, bytesTotais: 10 * MIB, arquivosEnviados, arquivosTotais: 10, porLabel,
});

describe("applyUploadEvent", () => {
  it("walks the overall progress 0-70-97-98-100 through the phases", () => {
    const steps: [number, UploadEvent][] = [
      [0, { tipo: "fase", fase: "analisando", etapa: "Lendo o vídeo", progresso: null }],
      [1, { tipo: "escada", labels: ["720p", "360p"], duracaoSegundos: 60, origemBytes: 9 * MIB }],
      [1, { tipo: "fase", fase: "convertendo", etapa: "Preparando a conversão", progresso: 0 }],
      [2, conversao("360p", 1, 50, 50, 2)],
      [3, conversao("poster", 2, 66.7, 0)],
      [4, { tipo: "pacote", renditions: [{ label: "720p", sizeBytes: 6 * MIB }, { label: "360p", sizeBytes: 3 * MIB }], totalBytes: 10 * MIB, arquivos: 10, duracaoSegundos: 60 }],
      [5, envio(5 * MIB, 4)],
      [9, { tipo: "fase", fase: "publicando", etapa: "Publicando no catálogo", progresso: 0.97 }],
      [9, { tipo: "fase", fase: "publicando", etapa: "Registrando no catálogo", progresso: 0.98 }],
      [10, { tipo: "fase", fase: "concluido", etapa: "Vídeo publicado", progresso: 1 }],
    ];
    const seen: [string, string, number | null][] = [];
    steps.reduce((state, [s, event]) => {
      const next = applyUploadEvent(state, event, T0 + s * 1000);
      seen.push([next.fase, next.etapa, next.progresso === null ? null : Math.round(next.progresso * 1000) / 1000]);
      return next;
    }, initialTelemetry(0, T0));
    expect(seen).toEqual([
      ["analisando", "Lendo o vídeo", null],
      ["analisando", "Lendo o vídeo", null],
      ["convertendo", "Preparando a conversão", 0],
      ["convertendo", "Convertendo 360p", 0.35],
      ["convertendo", "Gerando a capa", 0.467],
      ["convertendo", "Gerando a capa", 0.467],
      ["enviando", "Enviando o pacote (4 de 10 arquivos)", 0.835],
      ["publicando", "Publicando no catálogo", 0.97],
      ["publicando", "Registrando no catálogo", 0.98],
      ["concluido", "Vídeo publicado", 1],
    ]);
  });

  it("keeps progresso when a phase event carries none, and an error ends the run", () => {
    const s = run([
      [0, { tipo: "fase", fase: "convertendo", etapa: "a", progresso: 0.4 }],
      [1, { tipo: "fase", fase: "convertendo", etapa: "b" }],
    ]);
    expect([s.progresso, s.etapa, s.encerradoEm]).toEqual([0.4, "b", null]);
    const failed = applyUploadEvent(s, { tipo: "erro", mensagem: "Falha no envio: x" }, T0 + 2000);
    expect([failed.fase, failed.erro, failed.encerradoEm, failed.progresso]).toEqual(["erro", "Falha no envio: x", T0 + 2000, 0.4]);
  });

  it("marks the rows of the ladder while converting and while sending", () => {
    const ladder = run([[0, { tipo: "escada", labels: ["720p", "480p", "360p"] }], [1, conversao("480p", 1, 40, 30, 1.5)]]);
    expect(ladder.renditions.map((r) => [r.label, r.estado, r.progresso])).toEqual([["720p", "pronta", 1], ["480p", "ativa", 0.3], ["360p", "pendente", 0]]);
    expect([ladder.velocidade, ladder.fps, ladder.bitrateKbps]).toEqual([1.5, 60, null]);
    const sending = run([[2, envio(MIB, 2, [
      { label: "720p", bytesEnviados: 4, bytesTotais: 4, arquivosEnviados: 2, arquivosTotais: 2 },
      { label: "480p", bytesEnviados: 1, bytesTotais: 4, arquivosEnviados: 0, arquivosTotais: 2 },
      { label: "360p", bytesEnviados: 0, bytesTotais: 4, arquivosEnviados: 0, arquivosTotais: 2 },
    ])]], ladder);
    expect(sending.renditions.map((r) => r.estado)).toEqual(["pronta", "ativa", "pendente"]);
    expect(sending.envioIniciadoEm).toBe(T0 + 2000);
  });

  it("measures the rate against the last kept sample, from the upload's start", () => {
    const s = run([
      [10, envio(0, 0)],
      [12, envio(4 * MIB, 1)],
      [12.2, envio(5 * MIB, 2)], // too close: no sample, the reference stays at 12 s
      [13, envio(6 * MIB, 3)],
    ]);
    expect(s.serieTaxa).toEqual([{ t: 12, v: 2 }, { t: 13, v: 2 }]);
    expect(s.serieEnviado).toEqual([{ t: 12, v: 4 }, { t: 13, v: 6 }]);
  });

  it("keeps the previous addresses when the published event has none", () => {
    const s = run([
      [0, { tipo: "publicado", videoId: "v1", playbackUrl: "https://h/m.m3u8", thumbnailUrl: "https://h/p.jpg" }],
      [1, { tipo: "publicado", videoId: "v1", playbackUrl: null, thumbnailUrl: null }],
    ]);
    expect([s.videoId, s.playbackUrl, s.thumbnailUrl]).toEqual(["v1", "https://h/m.m3u8", "https://h/p.jpg"]);
  });
});

describe("series", () => {
  const upTo = (n: number) => Array.from({ length: n }, (_, i): Sample => ({ t: i, v: i }));

  it("drops a sample closer than 0.4 s to the last one", () => {
    expect(addSample([{ t: 1, v: 1 }], { t: 1.39, v: 2 })).toEqual([{ t: 1, v: 1 }]);
    expect(addSample([{ t: 1, v: 1 }], { t: 1.4, v: 2 })).toHaveLength(2);
  });

  it.each([
    [240, [0, 2, 4], 240, 121],
    [241, [0, 2, 4], 241, 122],
  ])("past 240 keeps the even samples plus the newest once (%s before)", (before, head, newest, length) => {
    const thinned = addSample(upTo(before), { t: before, v: before });
    expect(thinned.slice(0, 3).map((s) => s.t)).toEqual(head);
    expect(thinned.filter((s) => s.t === newest)).toHaveLength(1);
    expect(thinned.at(-1)!.t).toBe(newest);
    expect(thinned).toHaveLength(length);
  });
});

describe("estimates", () => {
  it("while converting: renditions left × duration ÷ speed", () => {
    const s = run([
      [0, { tipo: "escada", labels: ["720p", "360p"], duracaoSegundos: 60 }],
      [0, { tipo: "fase", fase: "convertendo", etapa: "", progresso: 0 }],
      [1, conversao("360p", 1, 50, 50, 2)],
    ]);
    expect(remainingSeconds(s)).toBe(15); // (2 - 1.5) × 60 ÷ 2
  });

  it("while sending: only after three rate samples, remaining MiB ÷ the mean of the last eight", () => {
    const base = run([[0, { tipo: "fase", fase: "enviando", etapa: "", progresso: 0.7 }], [0, envio(0, 0)]]);
    const two = run([[1, envio(MIB, 1)], [2, envio(2 * MIB, 2)]], base);
    expect(remainingSeconds(two)).toBeNull();
    const three = run([[4, envio(4 * MIB, 3)]], two);
    expect(remainingSeconds(three)).toBe(6); // 6 MiB left at 1 MiB/s
    expect(remainingSeconds(run([[5, { tipo: "fase", fase: "concluido", etapa: "", progresso: 1 }]], three))).toBeNull();
  });
});

describe("formats", () => {
  it.each([
    [0, "0 KB"], [1536, "2 KB"], [MIB - 1, "1024 KB"], [MIB, "1.0 MB"], [1.25 * MIB, "1.3 MB"], [1024 * MIB, "1.00 GB"], [2.345 * 1024 * MIB, "2.35 GB"],
  ])("size %s is %s", (bytes, text) => expect(formatSize(bytes)).toBe(text));

  it.each([[0, "0s"], [59.9, "59s"], [60, "1min 00s"], [605, "10min 05s"], [3600, "1h 00min"], [7384, "2h 03min"]])(
    "elapsed %s is %s",
    (s, text) => expect(formatElapsed(s)).toBe(text),
  );

  it.each([[0, 1], [-3, 1], [0.3, 0.5], [1, 1], [1.1, 2], [2.2, 2.5], [3, 5], [7, 10], [10, 10], [11, 20], [240, 250], [0.021, 0.025]])(
    "chart top for %s is %s",
    (max, top) => expect(chartTop(max)).toBe(top),
  );
});

describe("checkProbe", () => {
  const mp4: ProbeInfo = { durationSeconds: 3.003, width: 1920, height: 1080, fps: 29.97, videoCodec: "h264", audioCodec: "aac", formatName: "mov,mp4,m4a,3gp,3g2,mj2", sizeBytes: 1 };

  it.each<[string, Partial<ProbeInfo>, string[], string]>([
    ["a file in the standard", {}, [], "1920×1080 · H264 · AAC · 30 fps · 0:03"],
    ["MKV with HEVC and Opus at 50 fps", { formatName: "matroska,webm", videoCodec: "hevc", audioCodec: "opus", fps: 50, durationSeconds: 3725 },
      ["container matroska (o esperado é MP4)", "vídeo em HEVC (o esperado é H.264)", "áudio em OPUS (o esperado é AAC)"], "1920×1080 · HEVC · OPUS · 50 fps · 1:02:05"],
    ["2160 lines at 60.5 fps", { height: 2160, width: 3840, fps: 60.5 }, [], "3840×2160 · H264 · AAC · 61 fps · 0:03"],
    ["2161 lines at 61 fps", { height: 2161, fps: 61 }, ["2161p acima do máximo entregue (2160p)", "61 fps acima do máximo (60 fps)"], "1920×2161 · H264 · AAC · 61 fps · 0:03"],
    ["no audio, nothing known", { audioCodec: null, videoCodec: null, formatName: null, width: 0, fps: 0, durationSeconds: 0 }, [], "sem áudio"],
    ["upper-case codecs", { videoCodec: "AVC1", audioCodec: "MP4A", formatName: " MP4 ," }, [], "1920×1080 · AVC1 · MP4A · 30 fps · 0:03"],
  ])("%s", (_, change, problemas, resumo) => {
    expect(checkProbe({ ...mp4, ...change })).toEqual({ ok: problemas.length === 0, problemas, resumo });
  });
});
