// The videos of the catalogue: filters, cards, and the polling that brings freshly published videos
// up to date once the streaming service has them ready.

import { useEffect, useState } from "react";
import { absoluteMediaUrl, formatDate } from "../lib/format";
import { useLoad, useOnFailure } from "../lib/useLoad";
import { useAppEvent } from "../shell/events";
import { useServices } from "../shell/services";
import { Icon, Img, useToast } from "../ui";
import { asFlag } from "./api";
import { errorText, isAborted, turmaLabel, useTurmas, useVideoCategories, useVideoClients } from "./forms";
import { VideoDetailWindow, VideoUploadWindow } from "./overlays";
import { durationText, needsPolling, readyUpdate, statusBadge } from "./logic";
import type { VideoRecord } from "./types";

export const POLL_INTERVAL_MS = 6000;
const NO_VIDEOS: VideoRecord[] = [];

const STATUS_OPTIONS = [
  ["", "Todos os status"],
  ["ativo", "Ativo"],
  ["processando", "Processando"],
  ["falha", "Falha"],
  ["rascunho", "Rascunho"],
  ["inativo", "Inativo"],
] as const;

export function VideosTab({ categoriaInicial }: { categoriaInicial: number | null }) {
  const { api, native } = useVideoClients();
  const { windows, config } = useServices();
  const toast = useToast();
  const { turmas, carregando: carregandoTurmas } = useTurmas();
  const categorias = useVideoCategories();
  const [busca, setBusca] = useState("");
  const [status, setStatus] = useState("");
  const [categoria, setCategoria] = useState(categoriaInicial === null ? "" : String(categoriaInicial));
  const [turma, setTurma] = useState("");
  const [progress, setProgress] = useState<Record<string, number>>({});
  const [overlay, setOverlay] = useState<{ kind: "upload" } | { kind: "video"; id: number } | null>(null);

  // Every filter change, Enter in the search, "Atualizar" and the events reload at once; a late
  // answer of an earlier load is dropped.
  const listing = useLoad(
    (signal) => {
      const filtros = {
        q: busca.trim(),
        status,
        categoria_id: categoria,
        codigo_turma_id: turma,
        limit: 100,
      };
      return api.listVideos(filtros, signal).then((resposta) => {
        if (!signal.aborted) native.logLine("gtv:catalogo", { filtros, resposta });
        return resposta;
      });
    },
    [api, native, busca, status, categoria, turma],
  );
  useOnFailure(listing.error, (error) => {
    if (!isAborted(error)) toast.notify(errorText(error, "Falha ao carregar vídeos"), "error");
  });
  const videos = listing.data ?? NO_VIDEOS;
  const { loading, reload } = listing;

  useAppEvent("uploader:gtv-video-created", reload);
  useAppEvent("uploader:gtv-video-changed", reload);

  usePolling(videos, setProgress, reload);

  const abrirUpload = async () => {
    if (!(await windows.openGtvUploadWindow())) setOverlay({ kind: "upload" });
  };
  const abrirVideo = async (v: VideoRecord) => {
    if (!(await windows.openGtvVideoWindow({ id: v.id, titulo: v.titulo ?? null }))) setOverlay({ kind: "video", id: v.id });
  };

  return (
    <div className="gtv-videos">
      <div className="gtv-toolbar">
        <input
          className="input gtv-search"
          type="search"
          placeholder="Buscar por título…"
          aria-label="Buscar por título…"
          value={busca}
          onChange={(e) => setBusca(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") reload();
          }}
        />
        <select className="input" aria-label="Status" value={status} onChange={(e) => setStatus(e.target.value)}>
          {STATUS_OPTIONS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        {categorias.length > 0 && (
          <select className="input" aria-label="Categoria" value={categoria} onChange={(e) => setCategoria(e.target.value)}>
            <option value="">Todas as categorias</option>
            {categorias.map((c) => (
              <option key={c.id} value={String(c.id)}>
                {c.nome}
              </option>
            ))}
          </select>
        )}
        <select className="input" aria-label="Turma" value={turma} onChange={(e) => setTurma(e.target.value)}>
          <option value="">{carregandoTurmas ? "Carregando turmas…" : "Todas as turmas"}</option>
          <option value="0">Sem turma</option>
          {turmas.map((t) => (
            <option key={t.id} value={String(t.id)}>
              {turmaLabel(t)}
            </option>
          ))}
        </select>
        <span className="gtv-toolbar__spacer" />
        <button type="button" className="btn" onClick={reload}>
          <Icon name="Refresh-1" size={16} /> Atualizar
        </button>
        <button type="button" className="btn btn--primary" onClick={() => void abrirUpload()}>
          <Icon name="Cloud upload" size={16} /> Enviar vídeo
        </button>
      </div>

      {loading && videos.length === 0 ? (
        <p className="gtv-empty">Carregando…</p>
      ) : videos.length === 0 ? (
        <p className="gtv-empty">Nenhum vídeo encontrado.</p>
      ) : (
        <div className="gtv-grid">
          {videos.map((v) => (
            <VideoCard
              key={v.id}
              video={v}
              cover={absoluteMediaUrl(v.thumbnail_landscape_url, config.dashboard)}
              progress={v.provider_video_id ? progress[v.provider_video_id] : undefined}
              onOpen={() => void abrirVideo(v)}
            />
          ))}
        </div>
      )}

      {overlay?.kind === "upload" && (
        <VideoUploadWindow
          display="overlay"
          onClose={() => setOverlay(null)}
          onDone={() => {
            setOverlay(null);
            reload();
          }}
        />
      )}
      {overlay?.kind === "video" && (
        <VideoDetailWindow
          id={overlay.id}
          display="overlay"
          onClose={() => setOverlay(null)}
          onChanged={reload}
          onDeleted={() => {
            setOverlay(null);
            reload();
          }}
        />
      )}
    </div>
  );
}

/**
 * Asks the streaming service about the videos that still need it, at once and every 6 s, one after
 * another; writes READY and FAILED back to the catalogue and reloads the list after any update.
 */
function usePolling(videos: VideoRecord[], setProgress: (update: (p: Record<string, number>) => Record<string, number>) => void, reload: () => void) {
  const { api } = useVideoClients();
  useEffect(() => {
    const pending = videos.filter(needsPolling);
    if (pending.length === 0) return;
    let live = true;
    let running = false;
    const pass = async () => {
      if (running) return;
      running = true;
      let updated = false;
      for (const video of pending) {
        if (!live) break;
        const sid = video.provider_video_id!;
        try {
          const status = await api.getStreamingVideoStatus(sid);
          if (!live) break;
          if (typeof status?.progress === "number") {
            const value = status.progress;
            setProgress((p) => ({ ...p, [sid]: value }));
          }
          if (status?.status === "READY") {
            const info = await api.getStreamingVideo(sid);
            await api.updateVideo(video.id, readyUpdate(video, status, info));
            updated = true;
          } else if (status?.status === "FAILED") {
            await api.updateVideo(video.id, { status: "falha" });
            updated = true;
          }
        } catch {
          // A poll that fails is tried again on the next pass.
        }
      }
      running = false;
      if (updated && live) reload();
    };
    void pass();
    const timer = setInterval(() => void pass(), POLL_INTERVAL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [api, videos, setProgress, reload]);
}

function VideoCard({ video, cover, progress, onOpen }: { video: VideoRecord; cover: string | null; progress: number | undefined; onOpen: () => void }) {
  const badge = statusBadge(video, progress);
  const duration = durationText(video);
  const date = video.publicado_em || video.created_at;
  return (
    <button type="button" className="gtv-card" onClick={onOpen}>
      <div className="gtv-card__cover">
        <Img src={cover} alt="" className="gtv-card__img" fallback={<Icon name="Video" size={32} />} />
        <span className="gtv-card__play" aria-hidden="true">
          ▶
        </span>
        <span className={`gtv-badge gtv-badge--${badge.tone}`}>{badge.label}</span>
        {asFlag(video.is_destaque) && (
          <span className="gtv-card__star" title="Destaque">
            <Icon name="Star" size={14} />
          </span>
        )}
        {duration && <span className="gtv-card__duration">{duration}</span>}
        {typeof progress === "number" && (
          <span className="gtv-card__progress">
            <span style={{ width: `${Math.max(0, Math.min(100, progress))}%` }} />
          </span>
        )}
      </div>
      <div className="gtv-card__body">
        <strong className="gtv-card__title">{video.titulo}</strong>
        {video.subtitulo && <span className="gtv-card__sub">{video.subtitulo}</span>}
        {video.turma_nome && <span className="gtv-card__turma">{video.turma_nome}</span>}
        <span className="gtv-card__meta">
          <span>
            <Icon name="Show" size={12} /> {video.total_visualizacoes ?? 0}
          </span>
          <span>{formatDate(date)}</span>
          {!asFlag(video.is_publica) && (
            <span className="gtv-card__hidden" title="Não aparece para os formandos">
              <Icon name="Hide" size={12} />
            </span>
          )}
        </span>
      </div>
    </button>
  );
}
