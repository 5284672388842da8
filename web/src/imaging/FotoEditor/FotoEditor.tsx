// The single-photo editor: loads one photo (local file or remote through the preview cache),
// previews the adjustment engine live on a canvas with zoom and before/after, offers the preset
// library, the business's presets and the Lightroom import, and renders the full-resolution
// result to the printer folder or a chosen file. Used as the "foto-editor" window, embedded in
// the editor section and in the production line.

import { useEffect, useRef, useState } from "react";
import { EDITOR_COLLAPSED_KEY } from "../../lib/storageKeys";
import { downloadImage } from "../../platform";
import { useServices } from "../../shell/services";
import { Icon, Spinner, useToast } from "../../ui";
import {
  computeHistogram,
  DEFAULT_ADJUSTMENTS,
  normalizeAdjustments,
  summarizeAdjustments,
  type Adjustments,
  type AdjustmentsInput,
  type Histogram,
  type SliderKey,
} from "../engine";
import { printFileName } from "../printFolder";
import type { EditorPreset } from "../presets/api";
import { applyPreset, type BuiltinPreset } from "../presets/builtin";
import { useImaging } from "../useImaging";
import { HistogramChart, HistogramFacts } from "./Histogram";
import {
  CHANGES_KEY,
  downloadPercent,
  fitBox,
  HIST_KEY,
  MAX_ZOOM,
  mbps,
  MIN_ZOOM,
  moveSlider,
  readCollapsed,
  resetSlider,
  type Size,
} from "./logic";
import { PresetsPanel, Section } from "./PresetsPanel";
import { SlidersPanel } from "./SlidersPanel";
import { usePresets } from "./usePresets";
import { FIT, useZoomPan } from "./useZoomPan";
import { adjustedPixels, LoadError, messageOf, paint, preparePhoto, renderFull, type LoadedPhoto } from "./source";
import "../imaging.css";

export type FotoEditorProps = {
  url?: string | null | undefined;
  localPath?: string | null | undefined;
  nome?: string | undefined;
  display?: string | undefined;
  embed?: boolean | undefined;
  initialAdj?: AdjustmentsInput | null | undefined;
  onAdjChange?: ((adj: Adjustments) => void) | undefined;
  onClose?: (() => void) | undefined;
};

type Status = "loading" | "ready" | "saving" | "error";
type Compare = "off" | "split" | "side";
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function readStored(storage: Pick<Storage, "getItem">, key: string): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

export function FotoEditor(props: FotoEditorProps) {
  const { native, storage, api, printFolder } = useImaging();
  const { windows } = useServices();
  const { notify } = useToast();
  const display = props.display ?? "window";
  const nome = props.nome ?? "Foto";
  const url = props.url ?? "";
  const localPath = props.localPath ?? "";

  const [status, setStatus] = useState<Status>("loading");
  const [percent, setPercent] = useState<number | null>(0);
  const [speed, setSpeed] = useState(0);
  const [error, setError] = useState("");
  const [adj, setAdj] = useState<Adjustments>(() => normalizeAdjustments(props.initialAdj));
  const [printDir, setPrintDir] = useState("");
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [compare, setCompare] = useState<Compare>("off");
  const [split, setSplit] = useState(0.5);
  const [collapsed, setCollapsed] = useState(() => readCollapsed(readStored(storage, EDITOR_COLLAPSED_KEY)));
  const [histogram, setHistogram] = useState<Histogram | null>(null);
  const [photoSize, setPhotoSize] = useState<Size | null>(null);

  const photoRef = useRef<LoadedPhoto | null>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  const previewRef = useRef<HTMLCanvasElement>(null);
  const originalRef = useRef<HTMLCanvasElement>(null);
  const onAdjChange = useRef(props.onAdjChange);
  onAdjChange.current = props.onAdjChange;

  const ready = status === "ready" || status === "saving";
  const { view, setView, stage, dragging, zoomBy, stageHandlers } = useZoomPan(stageRef, compare === "off" && ready);
  const disabled = status === "loading" || status === "saving";
  const analysis = ready ? (photoRef.current?.analysis ?? null) : null;
  const histOpen = !collapsed.has(HIST_KEY);

  useEffect(() => onAdjChange.current?.(adj), [adj]);

  useEffect(() => {
    try {
      storage.setItem(EDITOR_COLLAPSED_KEY, JSON.stringify([...collapsed]));
    } catch {
      // The panels just open as they were before.
    }
  }, [storage, collapsed]);

  // Loading: again whenever the photo changes; a superseded load is dropped silently.
  useEffect(() => {
    let live = true;
    photoRef.current = null;
    setPhotoSize(null);
    setStatus("loading");
    setPercent(0);
    setSpeed(0);
    setError("");
    setView(FIT);
    setHistogram(null);
    const source = async (): Promise<string> => {
      if (localPath) {
        if (!native.isDesktopApp) throw new LoadError("Edição de fotos locais disponível apenas no aplicativo.");
        setPercent(null);
        try {
          return await native.invoke("read_image_data_url", { path: localPath });
        } catch (e) {
          throw new LoadError(messageOf(e, "Não foi possível abrir a imagem local."));
        }
      }
      if (!native.isDesktopApp) {
        setPercent(null);
        return url;
      }
      try {
        return await downloadImage(native, url, (p) => {
          if (!live) return;
          setPercent(downloadPercent(p.downloaded, p.total));
          setSpeed(mbps(p.speed));
        });
      } catch (e) {
        throw new LoadError(messageOf(e, "Não foi possível baixar a foto em alta."));
      }
    };
    void (async () => {
      try {
        const photo = await preparePhoto(await source());
        if (!live) return;
        photoRef.current = photo;
        setPhotoSize({ width: photo.width, height: photo.height });
        setStatus("ready");
      } catch (e) {
        if (!live) return;
        setError(messageOf(e, "Falha ao carregar a imagem."));
        setStatus("error");
      }
    })();
    return () => {
      live = false;
    };
  }, [native, url, localPath, setView]);

  // Preview: the fast copy on the next frame, the hi copy 200 ms after the last change, the
  // histogram 60 ms after it while its panel is open.
  useEffect(() => {
    const photo = photoRef.current;
    if (!photo || !ready) return;
    const timers: ReturnType<typeof setTimeout>[] = [];
    let frame = 0;
    if (compare === "off") {
      frame = requestAnimationFrame(() => paint(previewRef.current, photo.fast, adjustedPixels(photo.fast, adj, photo.analysis)));
      timers.push(setTimeout(() => paint(previewRef.current, photo.hi, adjustedPixels(photo.hi, adj, photo.analysis)), 200));
    } else {
      frame = requestAnimationFrame(() => {
        paint(originalRef.current, photo.hi, photo.hi.pixels);
        paint(previewRef.current, photo.hi, adjustedPixels(photo.hi, adj, photo.analysis));
      });
    }
    if (histOpen) {
      timers.push(setTimeout(() => setHistogram(computeHistogram(adjustedPixels(photo.hist, adj, photo.analysis))), 60));
    }
    return () => {
      cancelAnimationFrame(frame);
      timers.forEach(clearTimeout);
    };
  }, [adj, ready, compare, photoSize, histOpen]);

  useEffect(() => {
    if (display !== "window") return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !e.defaultPrevented) void windows.closeCurrentWindow();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [display, windows]);

  useEffect(() => {
    void printFolder.getPrintDir().then(setPrintDir);
  }, [printFolder]);

  const toggle = (key: string) =>
    setCollapsed((prev) => {
      const next = new Set(prev);
      if (!next.delete(key)) next.add(key);
      return next;
    });

  const setCompareMode = (mode: Compare) => {
    setView(FIT);
    setCompare((current) => (current === mode ? "off" : mode));
  };

  const applyBuiltin = (preset: BuiltinPreset) => setAdj((current) => applyPreset(current, preset));
  const applyServer = (preset: EditorPreset) => setAdj(normalizeAdjustments(preset.adj));
  const { presets, busy, savePreset, removePreset, importPresets } = usePresets(api, native);

  const writeOut = async (dir: string, filename: string, success: string, fallback: string): Promise<void> => {
    setStatus("saving");
    // Lets the overlay paint before the full-size render holds the thread.
    await pause(30);
    try {
      const data = await renderFull(photoRef.current, adj);
      setSavedPath(await printFolder.savePrintFile(dir, filename, data));
      notify(success, "success");
    } catch (e) {
      notify(messageOf(e, fallback), "error");
    } finally {
      setStatus("ready");
    }
  };

  const sendToPrinter = async () => {
    if (status !== "ready") return;
    if (!native.isDesktopApp) return notify("Impressão disponível apenas no aplicativo instalado.", "error");
    let dir = printDir || (await printFolder.getPrintDir());
    if (!dir) {
      const chosen = await printFolder.choosePrintDir();
      if (!chosen) return notify("Escolha a pasta da impressora para continuar.", "error");
      setPrintDir(chosen);
      dir = chosen;
    }
    await writeOut(dir, printFileName(nome), "Foto enviada para a pasta da impressora.", "Não foi possível enviar para impressão.");
  };

  const saveAs = async () => {
    if (status !== "ready") return;
    if (!native.isDesktopApp) return notify("Disponível apenas no aplicativo instalado.", "error");
    const target = await printFolder.chooseSaveTarget(printFileName(nome));
    if (!target) return;
    await writeOut(target.dir, target.filename, "Foto salva com sucesso.", "Não foi possível salvar a foto.");
  };

  const changePrintDir = async () => {
    const chosen = await printFolder.choosePrintDir();
    if (chosen) setPrintDir(chosen);
  };

  const box = photoSize ? fitBox(photoSize, compare === "side" ? { width: stage.width / 2 - 12, height: stage.height - 28 } : stage) : null;
  const boxStyle = box ? { width: box.width, height: box.height } : undefined;
  const summary = summarizeAdjustments(adj, analysis);
  const layout = props.embed ? "editor--embed" : display === "window" ? "editor--window" : "editor--modal";

  return (
    <div className={`imaging foto-editor ${layout}`}>
      <div className="editor-main">
        <div className="editor-toolbar">
          <span className="editor-toolbar__name" title={nome}>
            {nome}
          </span>
          <div className="editor-toolbar__group">
            <button
              type="button"
              className={compare === "split" ? "btn btn--sm is-active" : "btn btn--sm"}
              disabled={!ready}
              onClick={() => setCompareMode("split")}
            >
              Antes/Depois
            </button>
            <button
              type="button"
              className={compare === "side" ? "btn btn--sm is-active" : "btn btn--sm"}
              disabled={!ready}
              onClick={() => setCompareMode("side")}
            >
              Lado a lado
            </button>
          </div>
          <div className="editor-toolbar__group editor-zoom">
            <button
              type="button"
              className="btn btn--sm"
              aria-label="Diminuir zoom"
              disabled={!ready || compare !== "off" || view.zoom <= MIN_ZOOM}
              onClick={() => zoomBy(1 / 1.4)}
            >
              −
            </button>
            <button type="button" className="btn btn--sm editor-zoom__pct" disabled={!ready || compare !== "off"} onClick={() => setView(FIT)}>
              {Math.round(view.zoom * 100)}%
            </button>
            <button
              type="button"
              className="btn btn--sm"
              aria-label="Aumentar zoom"
              disabled={!ready || compare !== "off" || view.zoom >= MAX_ZOOM}
              onClick={() => zoomBy(1.4)}
            >
              +
            </button>
          </div>
        </div>
        <div
          ref={stageRef}
          className={`editor-stage editor-stage--${compare}${view.zoom > 1 ? " is-zoomed" : ""}${dragging ? " is-dragging" : ""}`}
          {...stageHandlers}
        >
          {compare === "side" ? (
            <div className="editor-side-by-side">
              <figure>
                <canvas ref={originalRef} style={boxStyle} />
                <figcaption>Original</figcaption>
              </figure>
              <figure>
                <canvas ref={previewRef} style={boxStyle} />
                <figcaption>Editada</figcaption>
              </figure>
            </div>
          ) : (
            <div
              className="editor-canvas-box"
              style={{
                ...boxStyle,
                transform: `translate(${view.pan.x}px, ${view.pan.y}px) scale(${view.zoom})`,
              }}
              onPointerDown={
                compare === "split"
                  ? (e) => {
                      (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
                      setSplit(splitAt(e.currentTarget, e.clientX));
                    }
                  : undefined
              }
              onPointerMove={compare === "split" ? (e) => e.buttons && setSplit(splitAt(e.currentTarget, e.clientX)) : undefined}
            >
              <canvas ref={previewRef} className="editor-canvas" />
              {compare === "split" && (
                <>
                  <canvas
                    ref={originalRef}
                    className="editor-canvas editor-canvas--original"
                    style={{ clipPath: `inset(0 ${(1 - split) * 100}% 0 0)` }}
                  />
                  <span className="editor-tag editor-tag--left">Original</span>
                  <span className="editor-tag editor-tag--right">Editada</span>
                  <span className="editor-split-handle" style={{ left: `${split * 100}%` }} />
                </>
              )}
            </div>
          )}
          {status === "loading" && (
            <div className="editor-overlay">
              <Spinner size={28} />
              <div className={percent === null ? "editor-progress is-indeterminate" : "editor-progress"}>
                <div className="editor-progress__bar" style={percent === null ? undefined : { width: `${percent}%` }} />
              </div>
              <span className="muted">
                {percent === null ? "…" : `${percent}%`}
                {speed > 0 ? ` · ${speed.toFixed(1)} Mbps` : ""}
              </span>
            </div>
          )}
          {status === "error" && (
            <div className="editor-overlay editor-overlay--error" role="alert">
              {error}
            </div>
          )}
          {status === "saving" && (
            <div className="editor-overlay">
              <Spinner size={28} />
              <span>Processando em alta e enviando…</span>
            </div>
          )}
        </div>
      </div>
      <aside className="editor-panel">
        <div className="editor-panel__scroll">
          <Section id={HIST_KEY} title="Histograma" collapsed={collapsed} onToggle={toggle}>
            <div className="editor-hist">
              <HistogramChart histogram={histogram} />
              <HistogramFacts histogram={histogram} />
            </div>
          </Section>
          <div className="editor-panel__heading">Predefinições</div>
          <PresetsPanel
            presets={presets}
            collapsed={collapsed}
            onToggle={toggle}
            disabled={disabled}
            busy={busy}
            onApplyBuiltin={applyBuiltin}
            onApplyServer={applyServer}
            onDelete={(p) => void removePreset(p)}
            onSave={(name, tenant) => savePreset(name, tenant, adj)}
            onImport={() => void importPresets()}
          />
          <div className="editor-panel__heading">Ajustes</div>
          <SlidersPanel
            adj={adj}
            analysis={analysis}
            disabled={disabled}
            collapsed={collapsed}
            onToggle={toggle}
            onMove={(key: SliderKey, value, showsAuto) => setAdj((a) => moveSlider(a, key, value, showsAuto))}
            onReset={(key, showsAuto) => setAdj((a) => resetSlider(a, key, showsAuto))}
            onSwitch={(key, on) => setAdj((a) => ({ ...a, [key]: on }))}
            onResetAll={() => setAdj({ ...DEFAULT_ADJUSTMENTS })}
          />
          <Section id={CHANGES_KEY} title="O que foi alterado" count={summary.length} collapsed={collapsed} onToggle={toggle}>
            {summary.length === 0 ? (
              <p className="muted editor-changes__empty">Nenhuma alteração, foto no original.</p>
            ) : (
              <ul className="editor-changes">
                {summary.map((entry) => (
                  <li key={entry.label}>
                    <span>{entry.label}</span>
                    <strong>{entry.value}</strong>
                  </li>
                ))}
              </ul>
            )}
          </Section>
        </div>
        <div className="editor-footer">
          <div className="editor-footer__dir" title={printDir || undefined}>
            <Icon name="Folder File Image" size={16} />
            <span className="editor-footer__path">{printDir || "Pasta da impressora não configurada"}</span>
            <button type="button" className="btn btn--ghost btn--sm" disabled={status === "saving"} onClick={() => void changePrintDir()}>
              {printDir ? "Trocar" : "Escolher"}
            </button>
          </div>
          <div className="editor-footer__actions">
            {savedPath && (
              <span className="editor-saved" title={savedPath}>
                Salvo
              </span>
            )}
            <button type="button" className="btn" disabled={status !== "ready"} onClick={() => void saveAs()}>
              Salvar como…
            </button>
            <button type="button" className="btn btn--primary" disabled={status !== "ready"} onClick={() => void sendToPrinter()}>
              <Icon name="Send" size={16} /> Enviar para impressão
            </button>
          </div>
        </div>
      </aside>
    </div>
  );
}

function splitAt(el: Element, clientX: number): number {
  const rect = el.getBoundingClientRect();
  return rect.width > 0 ? Math.min(1, Math.max(0, (clientX - rect.left) / rect.width)) : 0.5;
}

export default FotoEditor;
