// The upload console's state and the pure reducer that folds pipeline events into it, with the
// estimates and number formats the console shows. Events can come per 8 MiB frame and per file:
// the reducer is cheap and the series stay bounded, so it can run at full rate.

import type { UploadEvent } from "./pipeline";

export type TelemetryFase = "ocioso" | "analisando" | "convertendo" | "enviando" | "publicando" | "concluido" | "erro";

export type Sample = { t: number; v: number };

export type RenditionRow = {
  label: string;
  estado: "pendente" | "ativa" | "pronta";
  progresso: number;
  bytes: number;
  bytesEnviados: number;
  arquivos: number;
  arquivosEnviados: number;
};

export type Telemetry = {
  fase: TelemetryFase;
  etapa: string;
  progresso: number | null;
  iniciadoEm: number;
  encerradoEm: number | null;
  erro: string | null;
  renditions: RenditionRow[];
  serieVelocidade: Sample[];
  serieFps: Sample[];
  serieTaxa: Sample[];
  serieEnviado: Sample[];
  fps: number | null;
  velocidade: number | null;
  bitrateKbps: number | null;
  duracaoVideo: number;
  origemBytes: number;
  bytesEnviados: number;
  bytesTotais: number;
  arquivosEnviados: number;
  arquivosTotais: number;
  pacoteBytes: number;
  envioIniciadoEm: number | null;
  videoId: string | null;
  playbackUrl: string | null;
  thumbnailUrl: string | null;
  /** Time (s) and bytes of the last kept rate sample: the next rate is measured from there. */
  taxaRef: { t: number; bytes: number } | null;
};

export const MIB = 1024 * 1024;
export const GIB = 1024 * MIB;
export const MIN_SAMPLE_GAP_S = 0.4;
export const MAX_SAMPLES = 240;

export function initialTelemetry(fileSize: number, now: number = Date.now()): Telemetry {
  return {
    fase: "ocioso",
    etapa: "",
    progresso: null,
    iniciadoEm: now,
    encerradoEm: null,
    erro: null,
    renditions: [],
    serieVelocidade: [],
    serieFps: [],
    serieTaxa: [],
    serieEnviado: [],
    fps: null,
    velocidade: null,
    bitrateKbps: null,
    duracaoVideo: 0,
    origemBytes: fileSize,
    bytesEnviados: 0,
    bytesTotais: 0,
    arquivosEnviados: 0,
    arquivosTotais: 0,
    pacoteBytes: 0,
    envioIniciadoEm: null,
    videoId: null,
    playbackUrl: null,
    thumbnailUrl: null,
    taxaRef: null,
  };
}

/**
 * The series with the sample added: dropped when closer than 0.4 s to the last one; past 240
 * samples the series keeps its even-numbered samples plus the newest, so a long run stays drawable.
 */
export function addSample(series: Sample[], sample: Sample): Sample[] {
  const last = series[series.length - 1];
  // The epsilon keeps a gap of exactly 0.4 s (1.4 - 1 is 0.39999… in floating point).
  if (last && sample.t - last.t < MIN_SAMPLE_GAP_S - 1e-9) return series;
  const next = [...series, sample];
  if (next.length <= MAX_SAMPLES) return next;
  const thinned = next.filter((_, i) => i % 2 === 0);
  if ((next.length - 1) % 2 !== 0) thinned.push(sample);
  return thinned;
}

const freshRow = (label: string): RenditionRow => ({
  label,
  estado: "pendente",
  progresso: 0,
  bytes: 0,
  bytesEnviados: 0,
  arquivos: 0,
  arquivosEnviados: 0,
});

const present = (v: number | null | undefined): v is number => typeof v === "number" && Number.isFinite(v);

export function applyUploadEvent(state: Telemetry, event: UploadEvent, now: number = Date.now()): Telemetry {
  const t = (now - state.iniciadoEm) / 1000;
  switch (event.tipo) {
    case "fase": {
      const ended = event.fase === "concluido";
      return {
        ...state,
        fase: event.fase,
        etapa: event.etapa,
        progresso: event.progresso === undefined ? state.progresso : event.progresso,
        encerradoEm: ended ? now : state.encerradoEm,
      };
    }
    case "escada":
      return {
        ...state,
        renditions: event.labels.map(freshRow),
        duracaoVideo: present(event.duracaoSegundos) ? event.duracaoSegundos : state.duracaoVideo,
        origemBytes: present(event.origemBytes) ? event.origemBytes : state.origemBytes,
      };
    case "conversao": {
      const index = state.renditions.findIndex((r) => r.label === event.stage);
      const renditions = state.renditions.map((row, i): RenditionRow => {
        if (i === index) return { ...row, estado: "ativa", progresso: event.stagePercent / 100 };
        if (i < event.stepIndex) return { ...row, estado: "pronta", progresso: 1 };
        return row;
      });
      const etapa = index >= 0 ? `Convertendo ${event.stage}` : event.stage === "poster" ? "Gerando a capa" : "Lendo o vídeo";
      return {
        ...state,
        renditions,
        etapa,
        progresso: (event.percent / 100) * 0.7,
        fps: present(event.fps) ? event.fps : state.fps,
        velocidade: present(event.speed) ? event.speed : state.velocidade,
        bitrateKbps: present(event.bitrateKbps) ? event.bitrateKbps : state.bitrateKbps,
        serieVelocidade: present(event.speed) ? addSample(state.serieVelocidade, { t, v: event.speed }) : state.serieVelocidade,
        serieFps: present(event.fps) ? addSample(state.serieFps, { t, v: event.fps }) : state.serieFps,
      };
    }
    case "pacote": {
      const sizes = new Map(event.renditions.map((r) => [r.label, r.sizeBytes]));
      return {
        ...state,
        renditions: state.renditions.map((row) => ({ ...row, estado: "pronta", progresso: 1, bytes: sizes.get(row.label) ?? row.bytes })),
        pacoteBytes: event.totalBytes,
        arquivosTotais: event.arquivos,
        duracaoVideo: event.duracaoSegundos,
      };
    }
    case "envio": {
      const byLabel = new Map(event.porLabel.map((p) => [p.label, p]));
      const renditions = state.renditions.map((row): RenditionRow => {
        const p = byLabel.get(row.label);
        if (!p) return row;
        const estado = p.arquivosEnviados >= p.arquivosTotais ? "pronta" : p.bytesEnviados > 0 ? "ativa" : "pendente";
        return { ...row, estado, bytes: p.bytesTotais, bytesEnviados: p.bytesEnviados, arquivos: p.arquivosTotais, arquivosEnviados: p.arquivosEnviados };
      });
      const envioIniciadoEm = state.envioIniciadoEm ?? now;
      let { serieTaxa, serieEnviado, taxaRef } = state;
      if (event.bytesEnviados > state.bytesEnviados) {
        const from = taxaRef ?? { t: (envioIniciadoEm - state.iniciadoEm) / 1000, bytes: 0 };
        const dt = t - from.t;
        if (dt > 0) {
          const next = addSample(serieTaxa, { t, v: (event.bytesEnviados - from.bytes) / MIB / dt });
          if (next !== serieTaxa) taxaRef = { t, bytes: event.bytesEnviados };
          serieTaxa = next;
        }
        serieEnviado = addSample(serieEnviado, { t, v: event.bytesEnviados / MIB });
      }
      return {
        ...state,
        // The pipeline moves on from converting to sending with its first transfer.
        fase: state.fase === "convertendo" ? "enviando" : state.fase,
        etapa: `Enviando o pacote (${event.arquivosEnviados} de ${event.arquivosTotais} arquivos)`,
        progresso: event.bytesTotais > 0 ? 0.7 + (0.27 * event.bytesEnviados) / event.bytesTotais : 0.7,
        renditions,
        envioIniciadoEm,
        bytesEnviados: event.bytesEnviados,
        bytesTotais: event.bytesTotais,
        arquivosEnviados: event.arquivosEnviados,
        arquivosTotais: event.arquivosTotais,
        serieTaxa,
        serieEnviado,
        taxaRef,
      };
    }
    case "publicado":
      return {
        ...state,
        videoId: event.videoId ?? state.videoId,
        playbackUrl: event.playbackUrl ?? state.playbackUrl,
        thumbnailUrl: event.thumbnailUrl ?? state.thumbnailUrl,
      };
    case "erro":
      return { ...state, fase: "erro", erro: event.mensagem, encerradoEm: now };
  }
}

const mean = (samples: Sample[]) => (samples.length ? samples.reduce((sum, s) => sum + s.v, 0) / samples.length : 0);

/** The mean upload rate (MiB/s) of the last eight rate samples. */
export const recentRate = (state: Telemetry) => mean(state.serieTaxa.slice(-8));

/** Seconds left, or null while there is no estimate (or at the end). */
export function remainingSeconds(state: Telemetry): number | null {
  if (state.encerradoEm !== null) return null;
  if (state.fase === "convertendo" && present(state.velocidade) && state.velocidade > 0 && state.duracaoVideo > 0) {
    const left = state.renditions.length - state.renditions.reduce((sum, r) => sum + r.progresso, 0);
    return (Math.max(0, left) * state.duracaoVideo) / state.velocidade;
  }
  if (state.fase === "enviando" && state.serieTaxa.length >= 3) {
    const rate = recentRate(state);
    if (rate > 0) return Math.max(0, state.bytesTotais - state.bytesEnviados) / MIB / rate;
  }
  return null;
}

/** KB below 1 MiB (no decimals), MB below 1 GiB (one), else GB (two). */
export function formatSize(bytes: number): string {
  if (bytes < MIB) return `${Math.round(bytes / 1024)} KB`;
  if (bytes < GIB) return `${(bytes / MIB).toFixed(1)} MB`;
  return `${(bytes / GIB).toFixed(2)} GB`;
}

/** "{s}s", "{m}min {ss}s" or "{h}h {mm}min". */
export function formatElapsed(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  if (total < 60) return `${total}s`;
  if (total < 3600) return `${Math.floor(total / 60)}min ${String(total % 60).padStart(2, "0")}s`;
  return `${Math.floor(total / 3600)}h ${String(Math.floor((total % 3600) / 60)).padStart(2, "0")}min`;
}

/**
 * The top of a chart's scale: the smallest 1, 2, 2.5, 5 or 10 times a power of ten that holds the
 * largest sample. An empty or all-zero series still gets a scale of 1, never 0.
 */
export function chartTop(max: number): number {
  if (!(max > 0) || !Number.isFinite(max)) return 1;
  let power = 10 ** Math.floor(Math.log10(max));
  for (;;) {
    for (const step of [1, 2, 2.5, 5, 10]) {
      // Rounded, so 0.3 is not taken for 0.30000000000000004.
      const top = Number((step * power).toPrecision(12));
      if (top >= max) return top;
    }
    power *= 10;
  }
}
