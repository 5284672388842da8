// The media tools (ffmpeg and ffprobe) that the conversion needs: their status, and their
// installation into the application's own folder with its progress.

import { useCallback, useEffect, useState } from "react";
import { Spinner } from "../../ui";
import { errorText, useVideoClients } from "../forms";
import type { ToolsInstallProgress, ToolsStatus } from "../types";

export type MediaTools = {
  tools: ToolsStatus | null;
  /** null until the status is known. */
  pronto: boolean | null;
  instalando: boolean;
  progresso: ToolsInstallProgress | null;
  erro: string | null;
  instalar: () => Promise<void>;
  remover: () => Promise<void>;
  recarregar: () => Promise<void>;
};

export function useMediaTools(): MediaTools {
  const { native } = useVideoClients();
  const [tools, setTools] = useState<ToolsStatus | null>(null);
  const [instalando, setInstalando] = useState(false);
  const [progresso, setProgresso] = useState<ToolsInstallProgress | null>(null);
  const [erro, setErro] = useState<string | null>(null);

  const recarregar = useCallback(async () => {
    setTools(await native.getMediaTools());
  }, [native]);
  useEffect(() => {
    void recarregar();
  }, [recarregar]);

  const instalar = useCallback(async () => {
    setInstalando(true);
    setErro(null);
    setProgresso({ stage: "manifesto", percent: 0, receivedBytes: 0, totalBytes: 0, message: "Preparando" });
    try {
      setTools(await native.installMediaTools(setProgresso));
    } catch (error) {
      setErro(errorText(error, "Falha ao instalar os componentes de mídia."));
    } finally {
      setInstalando(false);
      setProgresso(null);
    }
  }, [native]);

  const remover = useCallback(async () => {
    try {
      setTools(await native.removeMediaTools());
    } catch (error) {
      setErro(errorText(error, "Falha ao remover os componentes de mídia."));
    }
  }, [native]);

  const pronto = tools === null ? null : !!tools.ffmpeg && !!tools.ffprobe;
  return { tools, pronto, instalando, progresso, erro, instalar, remover, recarregar };
}

const wholeMb = (bytes: number) => Math.round(bytes / (1024 * 1024));

export function MediaToolsPanel({ media, desktop }: { media: MediaTools; desktop: boolean }) {
  const { tools, pronto, instalando, progresso, erro } = media;
  let body;
  if (instalando) {
    const pct = Math.round(progresso?.percent ?? 0);
    const received = progresso?.receivedBytes ?? 0;
    const total = progresso?.totalBytes ?? 0;
    const amount = received > 0 ? (total > 0 ? ` · ${wholeMb(received)} de ${wholeMb(total)} MB` : ` · ${wholeMb(received)} MB`) : "";
    body = (
      <>
        <div className="gtv-tools__row">
          <Spinner size={16} />
          <strong>Instalando os componentes de mídia</strong>
          <span className="gtv-tools__pct">{pct}%</span>
        </div>
        <div className="gtv-bar">
          <span style={{ width: `${pct}%` }} />
        </div>
        <span className="gtv-hint">
          {progresso?.message || "Baixando"}
          {amount}
        </span>
      </>
    );
  } else if (pronto === null) {
    body = <span className="muted">Verificando os componentes de mídia…</span>;
  } else if (pronto) {
    body = (
      <>
        <strong>Componentes de mídia prontos</strong>
        <span className="gtv-hint">
          {tools?.versionLabel || "ffmpeg disponível"}
          {tools?.managed ? " · instalado pelo app" : " · instalado no sistema"}
        </span>
      </>
    );
  } else {
    body = (
      <>
        <strong>Faltam os componentes de mídia</strong>
        <p className="gtv-hint">
          O vídeo é convertido nesta máquina antes de subir, e para isso o app precisa do ffmpeg. A instalação fica numa pasta do
          próprio aplicativo e não pede senha de administrador.
        </p>
        {!desktop && <p className="gtv-hint">Pelo navegador não é possível instalar nem converter: use o aplicativo instalado.</p>}
        <div>
          <button type="button" className="btn btn--primary" disabled={!desktop} onClick={() => void media.instalar()}>
            Instalar agora
          </button>
        </div>
      </>
    );
  }
  return (
    <div className={pronto ? "gtv-tools is-ready" : "gtv-tools"}>
      {body}
      {erro && <p className="gtv-error">{erro}</p>}
    </div>
  );
}
