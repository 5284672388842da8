// Advice on a probed file: what the player expects and what the conversion will fix. It only
// advises; nothing is refused because of it.

import type { ProbeInfo } from "./types";

export const PROBE_LIMITS = Object.freeze({
  containers: ["mp4", "mov", "m4v"],
  videoCodecs: ["h264", "avc1"],
  audioCodecs: ["aac", "mp4a"],
  maxHeight: 2160,
  // 60 fps sources often report 60.x; the half frame of slack keeps them in.
  maxFps: 60.5,
});

/** h:mm:ss from an hour on, else m:ss; whole seconds. */
export function formatClock(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}

export type ProbeCheck = { ok: boolean; problemas: string[]; resumo: string };

export function checkProbe(info: ProbeInfo): ProbeCheck {
  const problemas: string[] = [];
  const names = (info.formatName ?? "").split(",").map((n) => n.trim().toLowerCase()).filter(Boolean);
  if (names.length > 0 && !names.some((n) => PROBE_LIMITS.containers.includes(n))) {
    problemas.push(`container ${names[0]} (o esperado é MP4)`);
  }
  const video = info.videoCodec?.toLowerCase() ?? "";
  if (video && !PROBE_LIMITS.videoCodecs.includes(video)) problemas.push(`vídeo em ${video.toUpperCase()} (o esperado é H.264)`);
  const audio = info.audioCodec?.toLowerCase() ?? "";
  if (audio && !PROBE_LIMITS.audioCodecs.includes(audio)) problemas.push(`áudio em ${audio.toUpperCase()} (o esperado é AAC)`);
  if (info.height > PROBE_LIMITS.maxHeight) problemas.push(`${info.height}p acima do máximo entregue (2160p)`);
  if (info.fps > PROBE_LIMITS.maxFps) problemas.push(`${Math.round(info.fps)} fps acima do máximo (60 fps)`);

  const parts: string[] = [];
  if (info.width > 0 && info.height > 0) parts.push(`${info.width}×${info.height}`);
  if (video) parts.push(video.toUpperCase());
  parts.push(audio ? audio.toUpperCase() : "sem áudio");
  if (info.fps > 0) parts.push(`${Math.round(info.fps)} fps`);
  if (info.durationSeconds > 0) parts.push(formatClock(info.durationSeconds));
  return { ok: problemas.length === 0, problemas, resumo: parts.join(" · ") };
}
