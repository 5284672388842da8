// The photo preview window: one window, reused for every photo opened (uploader:preview-set), with
// zoom, pan, a measured download, the high-resolution download, a new facial reading and deletion
// confirmed by a second click.

import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { PreviewPhoto } from "../platform";
import { useAppEvent } from "../shell/events";
import { useServices } from "../shell/services";
import { DragRegion, Icon, Spinner } from "../ui";
import { errorText, useGalleryApi, useNativeDownload } from "./hooks";
import { MAX_ZOOM, mbps, panBy, wheelFactor, zoomAt, type View } from "./logic";
import "./galleries.css";

export const DELETE_CONFIRM_MS = 5_000;
export const STATUS_CLEAR_MS = 6_000;
const KEY_STEP = 1.4;
const DOUBLE_CLICK_ZOOM = 2.5;

type Status = { kind: "info" | "ok" | "erro"; text: string } | null;

const FIT: View = { s: 1, x: 0, y: 0 };

/** The photo of the window's query parameters. */
export function previewFromParams(params: Record<string, string | number | undefined>): PreviewPhoto {
  const photo: PreviewPhoto = { url: String(params.url ?? "") };
  if (typeof params.nome === "string") photo.nome = params.nome;
  if (params.fotoId !== undefined) photo.fotoId = params.fotoId;
  if (params.galeriaId !== undefined) photo.galeriaId = params.galeriaId;
  if (typeof params.provider === "string") photo.provider = params.provider;
  if (typeof params.urlAlta === "string") photo.urlAlta = params.urlAlta;
  if (typeof params.faceCount === "number" && Number.isFinite(params.faceCount)) photo.faceCount = params.faceCount;
  return photo;
}

export function PhotoPreviewWindow({ initial }: { initial: PreviewPhoto }) {
  const { windows, events } = useServices();
  const api = useGalleryApi();
  const download = useNativeDownload();
  const desktop = windows.isDesktopApp;
  const [photo, setPhoto] = useState<PreviewPhoto>(initial);
  const [src, setSrc] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [progress, setProgress] = useState<{ pct: number | null; speed: number } | null>(null);
  const [caption, setCaption] = useState<string | null>(null);
  const [view, setView] = useState<View>(FIT);
  const [dragging, setDragging] = useState(false);
  const [status, setStatus] = useState<Status>(null);
  const [confirming, setConfirming] = useState(false);
  const [faceCount, setFaceCount] = useState<number | undefined>(initial.faceCount);
  const [busy, setBusy] = useState<"baixar" | "ler" | "excluir" | null>(null);
  const frameRef = useRef<HTMLDivElement>(null);
  const drag = useRef<{ x: number; y: number } | null>(null);
  const confirmTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const statusTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const urlAlta = photo.urlAlta || photo.url;
  const nome = photo.nome || "";

  useAppEvent("uploader:preview-set", (next) => {
    setPhoto(next);
    setFaceCount(next.faceCount);
    setStatus(null);
    setConfirming(false);
    if (confirmTimer.current) clearTimeout(confirmTimer.current);
  });

  useEffect(() => {
    void windows.setCurrentWindowTitle(nome || "Foto");
  }, [windows, nome]);

  // Each new image: fitted, hidden until loaded, fetched through the preview cache in the app.
  useEffect(() => {
    let live = true;
    setView(FIT);
    setLoaded(false);
    setCaption(null);
    setSrc(null);
    if (!photo.url) return;
    if (!desktop) {
      setSrc(photo.url);
      return;
    }
    setProgress({ pct: null, speed: 0 });
    windows.downloadImage(photo.url, (p) => {
      if (!live) return;
      setProgress({ pct: p.total > 0 ? Math.min(100, Math.round((p.downloaded / p.total) * 100)) : null, speed: p.speed });
    }).then(
      (asset) => live && setSrc(asset),
      () => {
        if (!live) return;
        setSrc(photo.url);
        setCaption("Não foi possível medir o download — exibindo direto.");
      },
    ).finally(() => live && setProgress(null));
    return () => {
      live = false;
    };
  }, [photo.url, desktop, windows]);

  useEffect(() => () => {
    if (confirmTimer.current) clearTimeout(confirmTimer.current);
    if (statusTimer.current) clearTimeout(statusTimer.current);
  }, []);

  const frame = () => {
    const r = frameRef.current?.getBoundingClientRect();
    return { width: r?.width || 1, height: r?.height || 1, left: r?.left ?? 0, top: r?.top ?? 0 };
  };
  const zoomTo = useCallback((s: number, px?: number, py?: number) => {
    const f = frame();
    setView((v) => zoomAt(v, s === -1 ? v.s : s, px ?? f.width / 2, py ?? f.height / 2, f));
  }, []);
  const zoomBy = useCallback((factor: number, px?: number, py?: number) => {
    const f = frame();
    setView((v) => zoomAt(v, v.s * factor, px ?? f.width / 2, py ?? f.height / 2, f));
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.target as HTMLElement | null)?.closest?.("input, textarea")) return;
      if (e.key === "+" || e.key === "=") zoomBy(KEY_STEP);
      else if (e.key === "-" || e.key === "_") zoomBy(1 / KEY_STEP);
      else if (e.key === "0") setView(FIT);
      else if (e.key === "Escape") void windows.closeCurrentWindow();
      else return;
      e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [zoomBy, windows]);

  useEffect(() => {
    const el = frameRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const f = frame();
      zoomBy(wheelFactor(e.deltaY), e.clientX - f.left, e.clientY - f.top);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [zoomBy]);

  const setTimedStatus = (s: Status) => {
    setStatus(s);
    if (statusTimer.current) clearTimeout(statusTimer.current);
    statusTimer.current = setTimeout(() => setStatus(null), STATUS_CLEAR_MS);
  };

  const baixar = async () => {
    setBusy("baixar");
    try {
      await download.downloadFileAs(urlAlta, nome || "foto.jpg");
    } catch (e) {
      setStatus({ kind: "erro", text: errorText(e, "Falha ao baixar") });
    } finally {
      setBusy(null);
    }
  };

  const releitura = async () => {
    if (photo.fotoId === undefined) return;
    setBusy("ler");
    setStatus({ kind: "info", text: "Lendo…" });
    try {
      const r = await api.indexFaces(photo.fotoId, true);
      const n = r.facesIndexed ?? r.faces?.length ?? 0;
      setFaceCount(n);
      setTimedStatus(n > 0 ? { kind: "ok", text: n === 1 ? "1 rosto" : `${n} rostos` } : { kind: "erro", text: "Nenhum rosto encontrado" });
      if (photo.galeriaId !== undefined) events.emitFacialChanged(Number(photo.galeriaId));
    } catch (e) {
      setTimedStatus({ kind: "erro", text: errorText(e, "Falha na releitura") });
    } finally {
      setBusy(null);
    }
  };

  const excluir = async () => {
    if (photo.fotoId === undefined) return;
    if (!confirming) {
      setConfirming(true);
      confirmTimer.current = setTimeout(() => setConfirming(false), DELETE_CONFIRM_MS);
      return;
    }
    if (confirmTimer.current) clearTimeout(confirmTimer.current);
    setBusy("excluir");
    try {
      await api.deletePhotoByProvider({ id: photo.fotoId, storage_provider: photo.provider ?? null }, photo.provider ?? null);
      if (photo.galeriaId !== undefined) events.emitFotoRemovida(photo.galeriaId, photo.fotoId);
      void windows.closeCurrentWindow();
    } catch (e) {
      setConfirming(false);
      setStatus({ kind: "erro", text: errorText(e, "Falha ao excluir") });
    } finally {
      setBusy(null);
    }
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (view.s <= 1 || e.button !== 0) return;
    drag.current = { x: e.clientX, y: e.clientY };
    e.currentTarget.setPointerCapture?.(e.pointerId);
    setDragging(true);
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    const dx = e.clientX - drag.current.x;
    const dy = e.clientY - drag.current.y;
    drag.current = { x: e.clientX, y: e.clientY };
    const f = frame();
    setView((v) => panBy(v, dx, dy, f));
  };
  const endDrag = () => {
    drag.current = null;
    setDragging(false);
  };

  const faces = faceCount;
  return (
    <div className="gal-preview">
      <div className="gal-preview__bar">
        {desktop ? <DragRegion className="gal-preview__drag"><span className="gal-preview__name">{nome}</span></DragRegion>
          : <span className="gal-preview__name">{nome}</span>}
        {faces !== undefined && (
          <span className="gal-pill" title={faces === 0 ? "Nenhum rosto indexado para esta foto" : `${faces} rosto(s) indexado(s) no acervo facial`}>
            {faces === 1 ? "1 rosto" : `${faces} rostos`}
          </span>
        )}
        <span className="gal-preview__zoom">
          <button type="button" className="icon-btn" title="Diminuir (−)" aria-label="Diminuir" disabled={view.s <= 1} onClick={() => zoomBy(1 / KEY_STEP)}>−</button>
          <button type="button" className="btn btn--ghost" title="Encaixar (0)" onClick={() => setView(FIT)}>{Math.round(view.s * 100)}%</button>
          <button type="button" className="icon-btn" title="Aumentar (+)" aria-label="Aumentar" disabled={view.s >= MAX_ZOOM} onClick={() => zoomBy(KEY_STEP)}>+</button>
        </span>
        {loaded && photo.fotoId !== undefined && (
          <span className="gal-preview__actions">
            {desktop && (
              <button type="button" className="btn btn--ghost" title="Salvar a foto em alta no computador" disabled={busy !== null} onClick={() => void baixar()}>
                <Icon name="Download" size={15} /> {busy === "baixar" ? "Baixando…" : "Baixar em alta"}
              </button>
            )}
            <button type="button" className="btn btn--ghost" title="Reenvia a foto ao motor facial e substitui a leitura anterior" disabled={busy !== null}
              onClick={() => void releitura()}>
              <Icon name="Face ID succes-2" size={15} /> Releitura da facial
            </button>
            <button type="button" className={confirming ? "btn btn--danger" : "btn btn--ghost"} title="Exclui a foto do acervo e do armazenamento"
              disabled={busy !== null && busy !== "excluir"} onClick={() => void excluir()}>
              <Icon name="Delete" size={15} /> {busy === "excluir" ? "Excluindo…" : confirming ? "Confirmar exclusão" : "Excluir"}
            </button>
          </span>
        )}
        {desktop && (
          <>
            <button type="button" className="icon-btn" title="Minimizar" aria-label="Minimizar" onClick={() => void windows.minimizeCurrentWindow()}>–</button>
            <button type="button" className="icon-btn" title="Maximizar / restaurar" aria-label="Maximizar / restaurar"
              onClick={() => void windows.toggleMaximizeCurrentWindow()}>▢</button>
          </>
        )}
        <button type="button" className="icon-btn" title="Fechar (Esc)" aria-label="Fechar" onClick={() => void windows.closeCurrentWindow()}>
          <Icon name="Close remove" size={16} />
        </button>
      </div>
      {status && <div className={`gal-preview__status gal-preview__status--${status.kind}`} role="status">{status.text}</div>}
      <div
        ref={frameRef}
        className={view.s > 1 ? (dragging ? "gal-preview__frame is-grabbing" : "gal-preview__frame is-zoomed") : "gal-preview__frame"}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onDoubleClick={(e) => {
          if (view.s > 1) setView(FIT);
          else {
            const f = frame();
            zoomTo(DOUBLE_CLICK_ZOOM, e.clientX - f.left, e.clientY - f.top);
          }
        }}
      >
        {src && (
          <img
            src={src}
            alt={nome}
            draggable={false}
            className={loaded ? (dragging ? "gal-preview__img is-dragging" : "gal-preview__img") : "gal-preview__img is-hidden"}
            style={{ transform: `translate(${view.x}px, ${view.y}px) scale(${view.s})` }}
            onLoad={() => setLoaded(true)}
          />
        )}
        {progress && (
          <div className="gal-preview__progress">
            <Spinner size={18} />
            <span>{progress.pct === null ? "…" : `${progress.pct}%`}</span>
            <span>{mbps(progress.speed)} Mbps</span>
            <div className={progress.pct === null ? "gal-bar is-indeterminate" : "gal-bar"}><div style={{ width: `${progress.pct ?? 100}%` }} /></div>
          </div>
        )}
      </div>
      {caption && <div className="gal-preview__caption muted">{caption}</div>}
    </div>
  );
}
