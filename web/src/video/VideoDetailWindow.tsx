// A published video: watch it, edit its catalogue data, delete it.

import { useCallback, useEffect, useRef, useState } from "react";
import { absoluteMediaUrl, formatDate } from "../lib/format";
import { useLoad } from "../lib/useLoad";
import { useServices } from "../shell/services";
import { CenterSpinner, Icon, Spinner, useToast } from "../ui";
import { asFlag } from "./api";
import { AgeRatingField, CategoryChips, errorText, GtvDialog, Switch, TurmaCombo, useTurmas, useVideoCategories, useVideoClients, type Display } from "./forms";
import { durationText, sameForm, videoForm, videoSaveBody, type VideoForm } from "./logic";
import type { VideoRecord } from "./types";
import { VideoPlayer, type LoadHls } from "./VideoPlayer";
import "./video.css";

export type VideoDetailWindowProps = {
  id: number;
  display: Display;
  onClose: () => void;
  onChanged?: () => void;
  onDeleted?: () => void;
  loadHls?: LoadHls;
};

function detailBadge(v: VideoRecord) {
  if (v.status === "processando") return { label: "Processando", tone: "processando" };
  if (v.status === "falha") return { label: "Falha", tone: "falha" };
  if (v.status === "ativo") return asFlag(v.is_publica) ? { label: "Publicado", tone: "publicado" } : { label: "Oculto", tone: "oculto" };
  return { label: "Rascunho", tone: "rascunho" };
}

type Footer = "normal" | "close" | "delete";

export function VideoDetailWindow({ id, display, onClose, onChanged, onDeleted, loadHls }: VideoDetailWindowProps) {
  const { api, native } = useVideoClients();
  const { config } = useServices();
  const toast = useToast();
  const categorias = useVideoCategories();
  const { turmas, carregando } = useTurmas();
  const valid = Number.isInteger(id) && id > 0;
  const [video, setVideo] = useState<VideoRecord | null>(null);
  const [saved, setSaved] = useState<VideoForm | null>(null);
  const [form, setForm] = useState<VideoForm | null>(null);
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [footer, setFooter] = useState<Footer>("normal");

  const loaded = useLoad(
    async (signal) => {
      const resposta = await api.getVideo(id, signal);
      if (!resposta) throw new Error("Falha ao carregar o vídeo.");
      if (!signal.aborted) {
        native.logLine("gtv:video", {
          id,
          player_src: resposta.video_hls_url || resposta.video_url || null,
          status: resposta.status ?? null,
          resposta,
        });
      }
      return resposta;
    },
    [api, native, id],
    { enabled: valid },
  );
  const loadError = loaded.error ? errorText(loaded.error, "Falha ao carregar o vídeo.") : null;
  // The loaded video becomes the one shown and edited; saving changes this copy, not the load.
  const [loadedShown, setLoadedShown] = useState<VideoRecord | undefined>(undefined);
  if (loaded.data !== loadedShown) {
    setLoadedShown(loaded.data);
    if (loaded.data) {
      const f = videoForm(loaded.data);
      setVideo(loaded.data);
      setSaved(f);
      setForm(f);
    }
  }

  const dirty = !!form && !!saved && !sameForm(form, saved);

  const save = useCallback(async (): Promise<boolean> => {
    if (!form) return false;
    setSaving(true);
    try {
      await api.updateVideo(id, videoSaveBody(form));
      setSaved(form);
      setVideo((v) =>
        v && {
          ...v,
          titulo: form.titulo.trim(),
          subtitulo: form.subtitulo.trim() || null,
          is_publica: form.isPublica,
          is_destaque: form.isDestaque,
          codigo_turma_id: form.turmaId,
          turma_nome: form.turmaNome,
        },
      );
      toast.notify("Salvo com sucesso.", "success");
      onChanged?.();
      return true;
    } catch (error) {
      toast.notify(errorText(error, "Falha ao salvar."), "error");
      return false;
    } finally {
      setSaving(false);
    }
  }, [api, id, form, toast, onChanged]);

  const requestClose = useCallback(() => {
    if (dirty) setFooter("close");
    else onClose();
  }, [dirty, onClose]);

  // Ctrl+S (Cmd+S on a Mac keyboard) saves whenever the form is dirty; Escape asks to close.
  const keys = useRef({ dirty, save, requestClose });
  keys.current = { dirty, save, requestClose };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "s") {
        event.preventDefault();
        if (keys.current.dirty) void keys.current.save();
      } else if (event.key === "Escape") {
        keys.current.requestClose();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const remove = async () => {
    if (!video) return;
    setDeleting(true);
    try {
      if (video.provider === "graduellatv" && video.provider_video_id) await api.deleteStreamingVideo(video.provider_video_id);
      await api.deleteVideo(id);
      toast.notify("Vídeo excluído.", "success");
      onDeleted?.();
    } catch (error) {
      toast.notify(errorText(error, "Falha ao excluir."), "error");
      setDeleting(false);
    }
  };

  if (!valid || !video || !form) {
    return (
      <GtvDialog title="Vídeo" display={display} onClose={onClose} wide className="gtv-detail">
        {!valid ? (
          <p className="gtv-empty">Vídeo não informado. Feche esta janela e abra novamente pela lista.</p>
        ) : loadError ? (
          <p className="gtv-empty gtv-error">{loadError}</p>
        ) : (
          <CenterSpinner />
        )}
      </GtvDialog>
    );
  }

  const set = <K extends keyof VideoForm>(key: K, value: VideoForm[K]) => setForm((f) => f && { ...f, [key]: value });
  const badge = detailBadge(video);
  const src = absoluteMediaUrl(video.video_hls_url || video.video_url, config.dashboard);
  const poster = absoluteMediaUrl(video.thumbnail_landscape_url, config.dashboard);
  const placeholder =
    video.status === "processando"
      ? "O vídeo ainda está sendo preparado no streaming."
      : video.status === "falha"
        ? "A preparação deste vídeo falhou."
        : "Este vídeo não tem endereço de reprodução.";
  const canSave = dirty && !saving && form.titulo.trim() !== "";

  const foot =
    footer === "close" ? (
      <>
        <span className="gtv-foot__status gtv-warn">Há alterações não salvas nesta ficha.</span>
        <button type="button" className="btn" onClick={() => setFooter("normal")}>Continuar editando</button>
        <button type="button" className="btn" onClick={onClose}>Descartar e fechar</button>
        <button
          type="button"
          className="btn btn--primary"
          disabled={saving}
          onClick={async () => {
            if (await save()) onClose();
          }}
        >
          Salvar e fechar
        </button>
      </>
    ) : footer === "delete" ? (
      <>
        <span className="gtv-foot__status gtv-warn">Excluir o vídeo e o arquivo no streaming?</span>
        <button type="button" className="btn" disabled={deleting} onClick={() => setFooter("normal")}>Não</button>
        <button type="button" className="btn btn--danger" disabled={deleting} onClick={() => void remove()}>
          {deleting && <Spinner size={14} />} Sim, excluir
        </button>
      </>
    ) : (
      <>
        <button type="button" className="btn btn--ghost gtv-danger" onClick={() => setFooter("delete")}>
          <Icon name="Delete" size={14} /> Excluir
        </button>
        <span className="gtv-foot__status">{dirty ? "Alterações não salvas" : "Tudo salvo"}</span>
        <button type="button" className="btn" disabled={!dirty || saving} onClick={() => saved && setForm(saved)}>Descartar</button>
        <button type="button" className="btn btn--primary" disabled={!canSave} onClick={() => void save()}>
          {saving ? "Salvando…" : "Salvar"}
        </button>
      </>
    );

  return (
    <GtvDialog
      display={display}
      wide
      className="gtv-detail"
      onClose={requestClose}
      title={
        <span className="gtv-detail__title">
          <span className={`gtv-badge gtv-badge--${badge.tone}`}>{badge.label}</span>
          {video.titulo}
          {asFlag(video.is_destaque) && (
            <span className="gtv-tag" title="Em destaque">
              <Icon name="Star" size={12} /> Destaque
            </span>
          )}
        </span>
      }
      footer={foot}
    >
      <div className="gtv-detail__layout">
        <div className="gtv-detail__stage">
          {src ? (
            <VideoPlayer src={src} poster={poster} {...(loadHls ? { loadHls } : {})} />
          ) : (
            <div className="gtv-detail__placeholder">
              <Icon name="Video" size={36} />
              <p>{placeholder}</p>
            </div>
          )}
          <dl className="gtv-facts">
            <div>
              <dt>Duração</dt>
              <dd>{durationText(video) || "-"}</dd>
            </div>
            <div>
              <dt>Visualizações</dt>
              <dd>{video.total_visualizacoes ?? 0}</dd>
            </div>
            <div>
              <dt>Enviado</dt>
              <dd>{video.publicado_em || video.created_at ? formatDate(video.publicado_em || video.created_at) : "-"}</dd>
            </div>
            <div>
              <dt>ID no streaming</dt>
              <dd>{video.provider_video_id || "-"}</dd>
            </div>
          </dl>
        </div>
        <div className="gtv-detail__form">
          <section className="gtv-group">
            <h3>Publicação</h3>
            <Switch label="Público" hint="Aparece para qualquer pessoa com acesso ao GraduellaTv." checked={form.isPublica} onChange={(v) => set("isPublica", v)} />
            <Switch label="Destaque" hint="Entra na faixa principal da tela inicial." checked={form.isDestaque} onChange={(v) => set("isDestaque", v)} />
          </section>
          <section className="gtv-group">
            <h3>Identificação</h3>
            <label className="gtv-field">
              <span className="gtv-label">Título</span>
              <input className="input" value={form.titulo} onChange={(e) => set("titulo", e.target.value)} />
            </label>
            <label className="gtv-field">
              <span className="gtv-label">Subtítulo</span>
              <input className="input" placeholder="Opcional" value={form.subtitulo} onChange={(e) => set("subtitulo", e.target.value)} />
            </label>
            <label className="gtv-field">
              <span className="gtv-label">Descrição</span>
              <textarea className="input" rows={5} placeholder="Opcional" value={form.descricao} onChange={(e) => set("descricao", e.target.value)} />
            </label>
          </section>
          <section className="gtv-group">
            <h3>Organização</h3>
            <CategoryChips categorias={categorias} value={form.catIds} onChange={(ids) => set("catIds", ids)} />
            <TurmaCombo
              turmas={turmas}
              carregando={carregando}
              turmaId={form.turmaId}
              turmaNome={form.turmaNome}
              onChange={(t) => setForm((f) => f && { ...f, turmaId: t?.id ?? null, turmaNome: t?.nome ?? null })}
            />
            <AgeRatingField value={form.classificacao} onChange={(v) => set("classificacao", v)} />
            <label className="gtv-field">
              <span className="gtv-label">Data do evento</span>
              <input className="input" type="date" value={form.dataEvento} onChange={(e) => set("dataEvento", e.target.value)} />
            </label>
          </section>
        </div>
      </div>
    </GtvDialog>
  );
}
