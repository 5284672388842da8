// "Enviar vídeo": choose a file on this machine, read its advice, fill in the catalogue data, then
// publish it while the window turns into the live console.

import { useCallback, useEffect, useReducer, useRef, useState } from "react";
import { createFileDialogs, DRAG_DROP_EVENT, type DragDropEvent } from "../../platform";
import { useServices } from "../../shell/services";
import { Icon, useToast } from "../../ui";
import { AgeRatingField, CategoryChips, errorText, GtvDialog, isAborted, Switch, TurmaCombo, useTurmas, useVideoCategories, useVideoClients, type Display } from "../forms";
import { publishVideo, type UploadEvent } from "../pipeline";
import { checkProbe, type ProbeCheck } from "../probe";
import { applyUploadEvent, formatSize, initialTelemetry, type Telemetry } from "../telemetry";
import { MediaToolsPanel, useMediaTools } from "./MediaToolsPanel";
import { UploadConsole } from "./UploadConsole";
import "../video.css";

export const VIDEO_EXTENSIONS = ["mp4", "mov", "mkv", "avi", "webm", "m4v"];

type Probe =
  | { state: "idle" }
  | { state: "analisando" }
  | { state: "pronto"; check: ProbeCheck }
  | { state: "indisponivel"; erro: string | null };

type Chosen = { path: string | null; name: string; size: number };

export type VideoUploadWindowProps = { display: Display; onClose: () => void; onDone: () => void };

const baseName = (path: string) => path.split(/[/\\]/).pop() || path;
const stem = (name: string) => (name.lastIndexOf(".") > 0 ? name.slice(0, name.lastIndexOf(".")) : name);

function telemetryReducer(state: Telemetry | null, action: { reset: Telemetry | null } | { event: UploadEvent }): Telemetry | null {
  if ("reset" in action) return action.reset;
  return state && applyUploadEvent(state, action.event);
}

export function VideoUploadWindow({ display, onClose, onDone }: VideoUploadWindowProps) {
  const services = useServices();
  const { platform } = services;
  const desktop = platform.isDesktopApp;
  const { api, native } = useVideoClients();
  const toast = useToast();
  const media = useMediaTools();
  const categorias = useVideoCategories();
  const { turmas, carregando } = useTurmas();

  const [file, setFile] = useState<Chosen | null>(null);
  const [probe, setProbe] = useState<Probe>({ state: "idle" });
  const [titulo, setTitulo] = useState("");
  const [subtitulo, setSubtitulo] = useState("");
  const [descricao, setDescricao] = useState("");
  const [catIds, setCatIds] = useState<number[]>([]);
  const [turma, setTurma] = useState<{ id: number; nome: string } | null>(null);
  const [classificacao, setClassificacao] = useState("");
  const [dataEvento, setDataEvento] = useState("");
  const [tags, setTags] = useState("");
  const [isPublica, setIsPublica] = useState(true);
  const [isDestaque, setIsDestaque] = useState(false);
  const [telemetry, dispatch] = useReducer(telemetryReducer, null);
  const abort = useRef<AbortController | null>(null);
  const uploading = telemetry !== null;
  const running = uploading && telemetry.encerradoEm === null;

  const possible = desktop && !!file?.path && !!media.tools?.ffmpeg && !!media.tools?.ffprobe;
  const reason = !desktop
    ? "A conversão local exige o aplicativo instalado (não funciona pelo navegador)."
    : !(media.tools?.ffmpeg && media.tools?.ffprobe)
      ? "Os componentes de mídia ainda não estão instalados nesta máquina."
      : !file?.path
        ? "Escolha o vídeo para continuar."
        : null;

  const probePath = useCallback(
    async (path: string) => {
      setProbe({ state: "analisando" });
      try {
        setProbe({ state: "pronto", check: checkProbe(await native.probeVideo(path)) });
      } catch (error) {
        setProbe({ state: "indisponivel", erro: errorText(error, "") || null });
      }
    },
    [native],
  );

  const takePath = useCallback(
    async (path: string) => {
      const name = baseName(path);
      let size = 0;
      try {
        size = await native.getFileSize(path);
      } catch (error) {
        toast.notify(errorText(error, "Falha ao ler o vídeo."), "error");
      }
      setFile({ path, name, size });
      setTitulo((t) => (t ? t : stem(name)));
      await probePath(path);
    },
    [native, toast, probePath],
  );

  // Tools that arrive while a file is chosen (installed just now) get the file probed again.
  const toolsReady = !!media.tools?.ffmpeg && !!media.tools?.ffprobe;
  const lastToolsReady = useRef(toolsReady);
  useEffect(() => {
    if (toolsReady && !lastToolsReady.current && file?.path) void probePath(file.path);
    lastToolsReady.current = toolsReady;
  }, [toolsReady, file?.path, probePath]);

  const takePageFile = (f: File) => {
    setFile({ path: null, name: f.name, size: f.size });
    setTitulo((t) => (t ? t : stem(f.name)));
    setProbe({ state: "indisponivel", erro: null });
  };

  const pick = async () => {
    if (!desktop) return;
    const dialogs = createFileDialogs(platform);
    const chosen = await dialogs.openDialog({ title: "Selecionar vídeo", multiple: false, filters: [{ name: "Vídeos", extensions: VIDEO_EXTENSIONS }] }).catch(() => null);
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (path) await takePath(path);
  };

  // A file dropped on the window, while no upload runs, is taken by its first path.
  const runningRef = useRef(running);
  runningRef.current = running || uploading;
  useEffect(() => {
    if (!desktop) return;
    let stop: (() => void) | undefined;
    let gone = false;
    void platform.events
      .listen<DragDropEvent>(DRAG_DROP_EVENT, (record) => {
        const event = record.payload;
        if (event.type === "drop" && event.paths.length > 0 && !runningRef.current) void takePath(event.paths[0]!);
      })
      .then((unlisten) => (gone ? unlisten() : (stop = unlisten)));
    return () => {
      gone = true;
      stop?.();
    };
  }, [desktop, platform, takePath]);

  // While a publication runs, the window is not closed by accident: the unload is refused and a
  // close request of the window is held back.
  useEffect(() => {
    if (!running || display !== "window") return;
    const onUnload = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = "";
    };
    window.addEventListener("beforeunload", onUnload);
    let stop: (() => void) | undefined;
    let gone = false;
    if (desktop) {
      void platform.windows
        .getCurrentWindow()
        .onCloseRequested((event) => event.preventDefault())
        .then((unlisten) => (gone ? unlisten() : (stop = unlisten)))
        .catch(() => {});
    }
    return () => {
      gone = true;
      window.removeEventListener("beforeunload", onUnload);
      stop?.();
    };
  }, [running, display, desktop, platform]);

  const start = async () => {
    if (!file || !titulo.trim()) {
      toast.notify("Selecione um arquivo e informe o título.", "error");
      return;
    }
    if (!possible) {
      toast.notify(reason || "A conversão nesta máquina não está disponível.", "error");
      return;
    }
    const controller = new AbortController();
    abort.current = controller;
    dispatch({ reset: initialTelemetry(file.size) });
    const onEvento = (event: UploadEvent) => dispatch({ event });
    try {
      const published = await publishVideo(
        { api, native },
        { sourcePath: file.path, file: null, filename: file.name || "video.mp4", title: titulo.trim(), mode: "local", signal: controller.signal, onEvento },
      );
      onEvento({ tipo: "fase", fase: "publicando", etapa: "Registrando no catálogo", progresso: 0.98 });
      const status = published.playbackUrl ? "ativo" : "processando";
      native.logLine("gtv:catalogo-envio", {
        providerVideoId: published.providerVideoId,
        video_hls_url: published.playbackUrl,
        thumbnail_landscape_url: published.thumbnailUrl,
        status,
      });
      const resposta = await api.createVideo({
        titulo: titulo.trim(),
        subtitulo: subtitulo.trim() || null,
        descricao: descricao.trim() || null,
        classificacao_etaria: classificacao || null,
        data_evento: dataEvento || null,
        tags: tags.split(",").map((t) => t.trim()).filter(Boolean),
        categoria_ids: catIds,
        codigo_turma_id: turma?.id ?? null,
        turma_nome: turma?.nome ?? null,
        is_publica: isPublica,
        is_destaque: isDestaque,
        provider: "graduellatv",
        provider_video_id: published.providerVideoId,
        video_hls_url: published.playbackUrl,
        thumbnail_landscape_url: published.thumbnailUrl,
        status,
      });
      native.logLine("gtv:catalogo-resposta", resposta);
      onEvento({ tipo: "fase", fase: "concluido", etapa: "Vídeo publicado", progresso: 1 });
      toast.notify("Vídeo convertido e publicado.", "success");
    } catch (error) {
      if (controller.signal.aborted || isAborted(error)) {
        toast.notify("Envio cancelado.", "info");
        dispatch({ reset: null });
        return;
      }
      const mensagem = errorText(error, "Falha ao enviar o vídeo.");
      onEvento({ tipo: "erro", mensagem });
      toast.notify(mensagem, "error");
    } finally {
      if (abort.current === controller) abort.current = null;
    }
  };

  if (telemetry) {
    return (
      <GtvDialog title="Enviar vídeo" display={display} showHeader={false} wide padded={false} className="gtv-upload">
        <UploadConsole
          state={telemetry}
          filename={file?.name ?? null}
          display={display}
          onCancel={() => abort.current?.abort()}
          onDone={onDone}
          onClose={onClose}
        />
      </GtvDialog>
    );
  }

  const footStatus = possible && titulo.trim()
    ? "Pronto para converter e enviar"
    : !desktop
      ? "Pelo navegador não é possível converter: use o aplicativo."
      : !toolsReady
        ? "Instale os componentes de mídia para continuar."
        : !file
          ? "Escolha o vídeo que será enviado."
          : "Informe o título do vídeo.";
  const ready = possible && titulo.trim() !== "";

  return (
    <GtvDialog
      title="Enviar vídeo"
      display={display}
      wide
      onClose={onClose}
      className="gtv-upload"
      footer={
        <>
          <span className="gtv-foot__status">{footStatus}</span>
          <button type="button" className="btn" onClick={onClose}>
            Cancelar
          </button>
          <button type="button" className="btn btn--primary" disabled={!ready} onClick={() => void start()}>
            Converter e enviar
          </button>
        </>
      }
    >
      <div className="gtv-upload__layout">
        <div className="gtv-upload__file">
          {file ? (
            <div className="gtv-file">
              <Icon name="Video" size={28} />
              <div className="gtv-file__text">
                <strong>{file.name}</strong>
                <span className="muted">{formatSize(file.size)}</span>
              </div>
              {desktop && (
                <button type="button" className="btn" onClick={() => void pick()}>
                  Trocar
                </button>
              )}
            </div>
          ) : desktop ? (
            <button type="button" className="gtv-drop" onClick={() => void pick()}>
              <Icon name="Cloud upload" size={32} />
              <strong>Escolha o vídeo</strong>
              <span className="muted">MP4, MOV, MKV, AVI, WEBM ou M4V · ou solte o arquivo nesta janela</span>
            </button>
          ) : (
            // A browser has no paths: the file is only named here, and there is nothing to probe.
            <label
              className="gtv-drop"
              onDragOver={(e) => e.preventDefault()}
              onDrop={(e) => {
                e.preventDefault();
                const f = Array.from(e.dataTransfer.files).find((x) => x.type.startsWith("video/"));
                if (f) takePageFile(f);
              }}
            >
              <input
                type="file"
                accept="video/*"
                className="gtv-drop__input"
                onChange={(e) => {
                  const f = e.target.files?.[0];
                  if (f) takePageFile(f);
                }}
              />
              <Icon name="Cloud upload" size={32} />
              <strong>Escolha o vídeo</strong>
              <span className="muted">ou solte o arquivo aqui</span>
            </label>
          )}
          <ProbeBox probe={probe} possible={possible} reason={reason} toolsMissing={media.pronto === false} />
          <MediaToolsPanel media={media} desktop={desktop} />
        </div>
        <div className="gtv-upload__form">
          <section className="gtv-group">
            <h3>Identificação</h3>
            <label className="gtv-field">
              <span className="gtv-label">Título</span>
              <input className="input" placeholder="Título do vídeo" value={titulo} onChange={(e) => setTitulo(e.target.value)} />
            </label>
            <label className="gtv-field">
              <span className="gtv-label">Subtítulo</span>
              <input className="input" placeholder="Opcional" value={subtitulo} onChange={(e) => setSubtitulo(e.target.value)} />
            </label>
            <label className="gtv-field">
              <span className="gtv-label">Descrição</span>
              <textarea className="input" rows={3} placeholder="Opcional" value={descricao} onChange={(e) => setDescricao(e.target.value)} />
            </label>
          </section>
          <section className="gtv-group">
            <h3>Organização</h3>
            <CategoryChips categorias={categorias} value={catIds} onChange={setCatIds} />
            <TurmaCombo turmas={turmas} carregando={carregando} turmaId={turma?.id ?? null} turmaNome={turma?.nome ?? null} onChange={setTurma} />
            <AgeRatingField value={classificacao} onChange={setClassificacao} />
            <label className="gtv-field">
              <span className="gtv-label">Data do evento</span>
              <input className="input" type="date" value={dataEvento} onChange={(e) => setDataEvento(e.target.value)} />
            </label>
            <label className="gtv-field">
              <span className="gtv-label">Tags</span>
              <input className="input" placeholder="graduella, 2026" value={tags} onChange={(e) => setTags(e.target.value)} />
              <span className="gtv-hint">Separe por vírgula.</span>
            </label>
          </section>
          <section className="gtv-group">
            <h3>Publicação</h3>
            <Switch label="Público" hint="Aparece para qualquer pessoa com acesso ao GraduellaTv." checked={isPublica} onChange={setIsPublica} />
            <Switch label="Destaque" hint="Entra na faixa principal da tela inicial." checked={isDestaque} onChange={setIsDestaque} />
          </section>
        </div>
      </div>
    </GtvDialog>
  );
}

function ProbeBox({ probe, possible, reason, toolsMissing }: { probe: Probe; possible: boolean; reason: string | null; toolsMissing: boolean }) {
  if (probe.state === "analisando") return <div className="gtv-probe">Conferindo o arquivo…</div>;
  if (possible) {
    if (probe.state === "pronto" && probe.check.ok) {
      return (
        <div className="gtv-probe is-ok">
          <strong>O vídeo está no padrão</strong>
          <span>{probe.check.resumo}</span>
          <span className="gtv-hint">Ainda será preparado aqui: o player exige a escada de qualidades em HLS, que só existe depois da conversão.</span>
        </div>
      );
    }
    if (probe.state === "pronto") {
      return (
        <div className="gtv-probe is-warn">
          <strong>O vídeo está fora do padrão</strong>
          <span>{probe.check.resumo}</span>
          <ul>
            {probe.check.problemas.map((p) => (
              <li key={p}>{p}</li>
            ))}
          </ul>
          <span className="gtv-hint">Será corrigido na conversão.</span>
        </div>
      );
    }
    return (
      <div className="gtv-probe is-warn">
        <strong>Não foi possível conferir o arquivo</strong>
        <span>{(probe.state === "indisponivel" && probe.erro) || "O ffprobe não respondeu."}</span>
        <span className="gtv-hint">A conversão será tentada assim mesmo, com a receita padrão do servidor.</span>
      </div>
    );
  }
  if (toolsMissing) {
    return (
      <div className="gtv-probe is-bad">
        <strong>Não é possível preparar o vídeo nesta máquina</strong>
        <span>{reason || (probe.state === "indisponivel" && probe.erro) || "O ffmpeg não foi encontrado nesta máquina."}</span>
      </div>
    );
  }
  return null;
}
