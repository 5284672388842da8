// The live console of a publication: phase, progress and estimate, the quality ladder, the tiles,
// three charts and, at the end, the published addresses.

import { useEffect, useState } from "react";
import { useServices } from "../../shell/services";
import { DragRegion, Icon } from "../../ui";
import { isWebUrl } from "../logic";
import { formatElapsed, formatSize, MIB, recentRate, remainingSeconds, type Telemetry, type TelemetryFase } from "../telemetry";
import { AreaChart } from "./AreaChart";

const FASE_NAMES: Record<TelemetryFase, string> = {
  ocioso: "Aguardando",
  analisando: "Lendo o vídeo",
  convertendo: "Convertendo",
  enviando: "Enviando",
  publicando: "Publicando",
  concluido: "Publicado",
  erro: "Falhou",
};

const mean = (xs: number[]) => (xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : 0);

export type UploadConsoleProps = {
  state: Telemetry;
  filename: string | null;
  display: "overlay" | "window";
  onCancel: () => void;
  onDone: () => void;
  onClose: () => void;
};

export function UploadConsole({ state, filename, display, onCancel, onDone, onClose }: UploadConsoleProps) {
  const ended = state.encerradoEm !== null;
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (ended) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [ended]);
  const elapsed = ((state.encerradoEm ?? now) - state.iniciadoEm) / 1000;

  const pct = state.progresso === null ? null : Math.round(state.progresso * 100);
  const left = remainingSeconds(state);
  const uploading = state.envioIniciadoEm !== null;
  const Head = display === "window" ? DragRegion : "div";

  return (
    <div className={`gtv-console gtv-console--${state.fase}`}>
      <Head className="gtv-console__head">
        <span className={`gtv-badge gtv-badge--${state.fase}`}>{FASE_NAMES[state.fase]}</span>
        <strong className="gtv-console__file">{filename || "vídeo"}</strong>
        <span className="muted">
          {formatElapsed(elapsed)} decorrido
        </span>
      </Head>

      <div className="gtv-console__progress">
        <div className="gtv-console__pct">{pct === null ? "···" : `${pct}%`}</div>
        <div className="gtv-console__step">
          <span className={state.erro ? "gtv-error" : ""}>{state.erro || state.etapa || "Preparando"}</span>
          <div className={pct === null ? "gtv-bar is-indeterminate" : "gtv-bar"}>
            <span style={pct === null ? undefined : { width: `${pct}%` }} />
          </div>
          {!ended && <span className="muted">{left !== null ? `restam cerca de ${formatElapsed(left)}` : "calculando o tempo restante"}</span>}
        </div>
      </div>

      <Ladder state={state} uploading={uploading} />
      <Tiles state={state} />

      <div className="gtv-charts">
        <AreaChart
          title="Velocidade de conversão"
          unit="× tempo real"
          empty="A medida aparece quando o ffmpeg começa a primeira qualidade."
          samples={state.serieVelocidade}
          format={(v) => `${v.toFixed(1)}×`}
        />
        <AreaChart title="Envio ao storage" unit="MB/s" empty="Começa quando o pacote sobe para o bucket." samples={state.serieTaxa} format={(v) => `${v.toFixed(1)} MB/s`} />
        <AreaChart
          title="Pacote no bucket"
          unit="MB"
          empty="O acumulado aparece com o primeiro segmento enviado."
          samples={state.serieEnviado}
          format={(v) => `${v.toFixed(1)} MB`}
        />
      </div>

      {state.videoId && <Output state={state} />}

      <div className="gtv-dialog__foot">
        {ended ? (
          state.fase === "erro" ? (
            <button type="button" className="btn" onClick={onClose}>
              Fechar
            </button>
          ) : (
            <button type="button" className="btn btn--primary" onClick={onDone}>
              Concluir
            </button>
          )
        ) : (
          state.fase !== "publicando" && (
            <button type="button" className="btn btn--danger" onClick={onCancel}>
              Cancelar envio
            </button>
          )
        )}
      </div>
    </div>
  );
}

function Ladder({ state, uploading }: { state: Telemetry; uploading: boolean }) {
  const rows = state.renditions;
  if (rows.length === 0) return null;
  const largest = Math.max(1, ...rows.map((r) => r.bytes));
  const sized = rows.some((r) => r.bytes > 0);
  const sentFiles = rows.reduce((s, r) => s + r.arquivosEnviados, 0);
  const allFiles = rows.reduce((s, r) => s + r.arquivos, 0);
  return (
    <section className="gtv-ladder">
      <div className="gtv-ladder__head">
        <strong>{uploading ? "Envio por qualidade" : "Escada de qualidades"}</strong>
        <span className="muted">
          {uploading
            ? `${sentFiles} de ${allFiles} arquivos no bucket.`
            : sized
              ? "Tamanho de cada qualidade no pacote."
              : "Cada qualidade é uma passada do ffmpeg nesta máquina."}
        </span>
      </div>
      {rows.map((r) => {
        let bar: number;
        let value: string;
        if (uploading) {
          bar = r.bytes > 0 ? r.bytesEnviados / r.bytes : 0;
          value = r.estado === "pronta" ? formatSize(r.bytes) : r.estado === "ativa" ? `${Math.round(bar * 100)}%` : "-";
        } else {
          bar = r.estado === "pronta" && r.bytes > 0 ? r.bytes / largest : r.progresso;
          value = r.estado === "pronta" ? (r.bytes > 0 ? formatSize(r.bytes) : "pronta") : r.estado === "ativa" ? `${Math.round(r.progresso * 100)}%` : "-";
        }
        if (r.estado !== "pendente") bar = Math.max(0.02, bar);
        return (
          <div key={r.label} className={`gtv-ladder__row is-${r.estado}`}>
            <span className="gtv-ladder__label">{r.label}</span>
            <div className="gtv-bar">
              <span style={{ width: `${Math.min(1, bar) * 100}%` }} />
            </div>
            <span className="gtv-ladder__value">{value}</span>
          </div>
        );
      })}
    </section>
  );
}

function Tile({ title, value, sub }: { title: string; value: string; sub?: string | undefined }) {
  return (
    <div className="gtv-tile">
      <span className="gtv-tile__title">{title}</span>
      <strong className="gtv-tile__value">{value}</strong>
      {sub && <span className="gtv-tile__sub">{sub}</span>}
    </div>
  );
}

function Tiles({ state }: { state: Telemetry }) {
  const rate = recentRate(state);
  const meanSpeed = mean(state.serieVelocidade.map((s) => s.v));
  const meanFps = mean(state.serieFps.map((s) => s.v));
  const uploadSeconds = state.envioIniciadoEm === null ? 0 : ((state.encerradoEm ?? Date.now()) - state.envioIniciadoEm) / 1000;
  const meanRate = uploadSeconds > 0 ? state.bytesEnviados / MIB / uploadSeconds : 0;
  const labels = state.renditions.map((r) => r.label);
  const ratio = state.origemBytes > 0 && state.pacoteBytes > 0 ? (state.pacoteBytes / state.origemBytes) * 100 : null;
  return (
    <div className="gtv-tiles">
      <Tile title="Quadros" value={state.fps !== null ? `${Math.round(state.fps)} fps` : "-"} sub={meanFps > 0 ? `média ${Math.round(meanFps)} fps` : undefined} />
      <Tile title="Velocidade" value={state.velocidade !== null ? `${state.velocidade.toFixed(1)}×` : "-"} sub={meanSpeed > 0 ? `média ${meanSpeed.toFixed(1)}×` : undefined} />
      <Tile
        title="Taxa"
        value={rate > 0 ? `${rate.toFixed(1)} MB/s` : "-"}
        sub={state.bytesTotais > 0 ? `${formatSize(state.bytesEnviados)} de ${formatSize(state.bytesTotais)}` : undefined}
      />
      <Tile title="Arquivos" value={state.arquivosTotais > 0 ? `${state.arquivosEnviados}/${state.arquivosTotais}` : "-"} sub="segmentos e playlists" />
      <Tile title="Tempo" value={uploadSeconds > 0 ? formatElapsed(uploadSeconds) : "-"} sub={meanRate > 0 ? `média ${meanRate.toFixed(1)} MB/s` : undefined} />
      <Tile title="Qualidades" value={labels.length ? String(labels.length) : "-"} sub={labels.length ? `${labels[0]} a ${labels[labels.length - 1]}` : undefined} />
      <Tile title="Pacote" value={state.pacoteBytes > 0 ? formatSize(state.pacoteBytes) : "-"} sub={state.origemBytes > 0 ? `origem ${formatSize(state.origemBytes)}` : undefined} />
      <Tile
        title="Tamanho"
        value={ratio !== null ? `${Math.round(ratio)}%` : "-"}
        sub={ratio === null ? undefined : ratio < 100 ? "do arquivo original" : "maior que o original"}
      />
    </div>
  );
}

function Output({ state }: { state: Telemetry }) {
  return (
    <section className="gtv-output">
      <strong>Vídeo publicado</strong>
      <OutputRow label="ID" value={state.videoId} />
      <OutputRow label="HLS" value={state.playbackUrl} link />
      <OutputRow label="Capa" value={state.thumbnailUrl} link />
      {!state.playbackUrl && (
        <p className="gtv-hint">Sem a URL do HLS o player não tem o que abrir: confira o storage do servidor de streaming e o vínculo no catálogo.</p>
      )}
    </section>
  );
}

function OutputRow({ label, value, link }: { label: string; value: string | null; link?: boolean }) {
  const { platform, windows } = useServices();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);
  const open = () => {
    // Server addresses reach the system opener only as web links.
    if (!isWebUrl(value)) return;
    if (windows.isDesktopApp) platform.invokePlugin("opener", "open_url", { url: value }).catch(() => {});
    else window.open(value, "_blank", "noopener");
  };
  return (
    <div className="gtv-output__row">
      <span className="gtv-output__label">{label}</span>
      <code className="gtv-output__value">{value ?? "o servidor não devolveu esta URL"}</code>
      {value && (
        <>
          <button
            type="button"
            className="btn btn--ghost"
            onClick={() => {
              void navigator.clipboard?.writeText(value).then(() => setCopied(true), () => {});
            }}
          >
            {copied ? "Copiado" : "Copiar"}
          </button>
          {link && (
            <button type="button" className="btn btn--ghost" onClick={open} disabled={!isWebUrl(value)}>
              <Icon name="Send" size={14} /> Abrir
            </button>
          )}
        </>
      )}
    </div>
  );
}
