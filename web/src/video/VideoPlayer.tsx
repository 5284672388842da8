// The HLS player of the detail window: the web view's own playback when it takes the HLS type
// (WebKitGTK does, through GStreamer's HLS demuxer), else hls.js over media source extensions,
// else the address as a plain source. One setup per address; nothing survives a change.

import { useEffect, useRef, useState } from "react";
import { useVideoClients } from "./forms";

export const HLS_TYPE = "application/vnd.apple.mpegurl";

export type HlsLike = {
  loadSource(src: string): void;
  attachMedia(media: HTMLMediaElement): void;
  on(event: string, handler: (event: string, data: HlsErrorData) => void): void;
  destroy(): void;
};
type HlsErrorData = { fatal?: boolean; type?: string; details?: string; response?: unknown };

export type HlsModule = {
  isSupported(): boolean;
  Events: { MANIFEST_PARSED: string; ERROR: string };
  ErrorTypes: { NETWORK_ERROR: string };
  new (config: Record<string, unknown>): HlsLike;
};

/** How hls.js is reached; tests hand their own. */
export type LoadHls = () => Promise<HlsModule>;
const loadHlsJs: LoadHls = () => import("hls.js").then((m) => m.default as unknown as HlsModule);

export type VideoPlayerProps = {
  src: string;
  live?: boolean;
  poster?: string | null | undefined;
  className?: string;
  autoPlay?: boolean;
  loadHls?: LoadHls;
};

export function VideoPlayer({ src, live = false, poster, className, autoPlay = false, loadHls = loadHlsJs }: VideoPlayerProps) {
  const { native } = useVideoClients();
  const ref = useRef<HTMLVideoElement>(null);
  const [erro, setErro] = useState<string | null>(null);

  useEffect(() => {
    const video = ref.current;
    if (!video) return;
    setErro(null);
    let live_ = true;
    const report = (motivo: string, detalhe: Record<string, unknown>) => {
      setErro(motivo);
      native.logLine("player:erro", { src, motivo, detalhe });
    };
    const onError = () => {
      const code = video.error?.code ?? 0;
      const motivo = code === 4 ? "O navegador não conseguiu carregar este vídeo (formato ou acesso negado)." : "Falha ao carregar o vídeo.";
      report(motivo, { code, message: video.error?.message ?? "" });
    };
    video.addEventListener("error", onError);
    let hls: HlsLike | null = null;
    const plain = () => {
      video.src = src;
    };

    if (video.canPlayType(HLS_TYPE)) {
      plain();
    } else {
      void loadHls().then(
        (Hls) => {
          if (!live_) return;
          if (!Hls.isSupported()) return plain();
          hls = new Hls({ enableWorker: true, ...(live ? { lowLatencyMode: true, liveSyncDurationCount: 3 } : {}) });
          hls.on(Hls.Events.ERROR, (_e, data) => {
            if (!data.fatal) return;
            const motivo =
              data.type === Hls.ErrorTypes.NETWORK_ERROR
                ? "Não foi possível baixar o vídeo (rede, CORS do storage ou política do app)."
                : "O vídeo falhou durante a reprodução.";
            report(motivo, { type: data.type, details: data.details, response: data.response ?? null });
          });
          if (autoPlay) {
            hls.on(Hls.Events.MANIFEST_PARSED, () => {
              video.play()?.catch(() => {});
            });
          }
          hls.loadSource(src);
          hls.attachMedia(video);
        },
        () => live_ && plain(),
      );
    }

    return () => {
      live_ = false;
      video.removeEventListener("error", onError);
      if (hls) {
        hls.destroy();
        hls = null;
      } else {
        video.removeAttribute("src");
        video.load();
      }
    };
  }, [src, live, autoPlay, loadHls, native]);

  return (
    <div className={className ? `gtv-player ${className}` : "gtv-player"}>
      <video ref={ref} poster={poster ?? undefined} controls playsInline autoPlay={autoPlay} data-testid="gtv-video" />
      {erro && <p className="gtv-player__error">{erro}</p>}
    </div>
  );
}
